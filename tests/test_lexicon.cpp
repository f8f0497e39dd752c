// SPDX-License-Identifier: GPL-3.0-or-later
// The lexicon platform: the user file shared by every process, the shipped
// application lexicon, lookups for reading, and the phone converter.
#include "speech/platform/Lexicon.h"

#include "tests/support/InChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {

// Windows language ids, Japanese and US English. The lexicon file writes them as hexadecimal
// without a prefix, so kJa stands as "411" in the rows below.
constexpr int kJa = 0x411;
constexpr int kEn = 0x409;

// Each test gets a folder of its own as the data home, so a test can write, damage or replace the
// user file without touching the real one or another test's. The folder starts without a user
// file; the first change that succeeds creates it.
class LexiconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set before create(), so the lexicon finds its user file in the temporary folder. Forked
        // children inherit the variable and therefore share the same file.
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        ASSERT_EQ(SpLexicon::create(&m_lexicon), S_OK);
    }
    QString userFile() const { return m_dir.path() + QStringLiteral("/orvel/lexicon.txt"); }
    // A missing file and an empty one both give an empty array; a test that must tell them apart
    // asks QFile::exists instead.
    QByteArray fileBytes() const
    {
        QFile f(userFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes straight to the path, past the lexicon and its checks, as an editor or another
    // program would. The file is closed on return, so the next look sees all the bytes.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/orvel"));
        QFile f(userFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // word / part of speech / pronunciation of every user entry of a language, in order.
    std::vector<std::string> rows(int kind = SLTUser, int langId = kJa) const
    {
        SpLexiconWords words;
        // A user file that does not exist has to answer S_OK with no words, since tests call this
        // before anything was added.
        EXPECT_EQ(m_lexicon->GetWords(kind, &words), S_OK);
        std::vector<std::string> out;
        for (int i = 0; i < words.Count(); ++i) {
            const SpLexiconWord* w = nullptr;
            EXPECT_EQ(words.Item(i, &w), S_OK);
            if (w->LangId != langId)
                continue;
            for (const SpLexiconPronunciation& p : w->Pronunciations)
                out.push_back(QStringLiteral("%1/%2/%3")
                                  .arg(w->Word)
                                  .arg(p.PartOfSpeech, 0, 16)
                                  .arg(p.Symbolic)
                                  .toStdString());
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SpLexicon> m_lexicon;
};

TEST_F(LexiconTest, AddAndRemoveAnswerWithTheirCodes)
{
    // The steps run in order on one lexicon and build on each other: "the same entry again" needs
    // the first step, and "remove again" needs the removal before it. A new step must go where the
    // state it expects holds.
    struct Step {
        const char* what;
        bool add;
        QString word;
        int langId;
        int pos;
        QString pronunciation;
        HRESULT expected;
    };
    const Step steps[] = {
        {"a new word", true, QStringLiteral("東京"), kJa, SPSNoun, QStringLiteral("トーキョー"), S_OK},
        {"the same entry again", true, QStringLiteral("東京"), kJa, SPSNoun, QStringLiteral("トーキョー"),
         SP_ALREADY_IN_LEX},
        {"another part of speech", true, QStringLiteral("東京"), kJa, SPSVerb, QStringLiteral("トーキョー"),
         S_OK},
        {"blank word", true, QStringLiteral(" \t "), kJa, SPSNoun, QStringLiteral("ア"), E_INVALIDARG},
        {"empty word", true, QString(), kJa, SPSNoun, QStringLiteral("ア"), E_INVALIDARG},
        {"pronunciation the converter refuses", true, QStringLiteral("京都"), kJa, SPSNoun,
         QStringLiteral("kyoto"), E_INVALIDARG},
        {"English symbols", true, QStringLiteral("Debian"), kEn, SPSNoun, QStringLiteral("d eh 1 b iy ax n"),
         S_OK},
        {"English refuses katakana", true, QStringLiteral("Tokyo"), kEn, SPSNoun,
         QStringLiteral("トーキョー"), E_INVALIDARG},
        {"a language without a phone set is stored", true, QStringLiteral("Haus"), 0x407, SPSNoun,
         QStringLiteral("h aU s"), S_OK},
        {"remove what is not there", false, QStringLiteral("京都"), kJa, SPSNoun, QStringLiteral("キョート"),
         SPERR_NOT_IN_LEX},
        {"remove with another part of speech", false, QStringLiteral("Debian"), kEn, SPSVerb,
         QStringLiteral("d eh 1 b iy ax n"), SPERR_NOT_IN_LEX},
        {"remove", false, QStringLiteral("東京"), kJa, SPSVerb, QStringLiteral("トーキョー"), S_OK},
        {"remove again", false, QStringLiteral("東京"), kJa, SPSVerb, QStringLiteral("トーキョー"),
         SPERR_NOT_IN_LEX},
    };
    // EXPECT rather than ASSERT lets the table run on after a failure, though later steps may then
    // fail as a consequence.
    for (const Step& s : steps) {
        const HRESULT hr = s.add ? m_lexicon->AddPronunciation(s.word, s.langId, s.pos, s.pronunciation)
                                 : m_lexicon->RemovePronunciation(s.word, s.langId, s.pos, s.pronunciation);
        EXPECT_EQ(hr, s.expected) << s.what;
    }
    // Language, word, part of speech and pronunciation together identify an entry. 東京 was added as
    // noun and as verb and only the verb removed, so the noun row is what stays.
    EXPECT_EQ(rows(), std::vector<std::string>{"東京/1000/トーキョー"});
    EXPECT_EQ(rows(SLTUser, kEn), std::vector<std::string>{"Debian/1000/d eh 1 b iy ax n"});
    // The converter has no phone set for 0x407, so its symbols are stored unchecked, where the
    // same call for Japanese or English would be checked.
    EXPECT_EQ(rows(SLTUser, 0x407), std::vector<std::string>{"Haus/1000/h aU s"});
}

TEST_F(LexiconTest, WordsListTheirPronunciationsInTheOrderAdded)
{
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("生"), kJa, SPSNoun, QStringLiteral("ナマ")), S_OK);
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("魚"), kJa, SPSNoun, QStringLiteral("サカナ")),
              S_OK);
    // 魚 was added in between, yet this joins the 生 already listed: the list groups by word, in the
    // order in which each word first came, so four additions make two words.
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("生"), kJa, SPSVerb, QStringLiteral("イキ")), S_OK);
    // A part of speech that is none of the named constants is kept as the number it is.
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("生"), kJa, 0x1234, QStringLiteral("セー")), S_OK);

    SpLexiconWords words;
    ASSERT_EQ(m_lexicon->GetWords(SLTUser, &words), S_OK);
    ASSERT_EQ(words.Count(), 2);
    const SpLexiconWord* first = nullptr;
    ASSERT_EQ(words.Item(0, &first), S_OK);
    EXPECT_EQ(first->Word, QStringLiteral("生"));
    EXPECT_EQ(first->LangId, kJa);
    ASSERT_EQ(first->Pronunciations.size(), 3u);
    EXPECT_EQ(first->Pronunciations[2].PartOfSpeech, 0x1234);
    // ナマ converts to two ids, one for each kana.
    EXPECT_EQ(first->Pronunciations[0].PhoneIds.size(), 2u);
    const SpLexiconWord* none = nullptr;
    // Valid indexes are 0 and 1 here, so 2 is the first one past the end; it answers with an error
    // code.
    EXPECT_EQ(words.Item(2, &none), E_INVALIDARG);
    EXPECT_EQ(m_lexicon->GetWords(0, &words), E_INVALIDARG);
    EXPECT_EQ(m_lexicon->GetWords(4, &words), E_INVALIDARG);
}

// A round trip through the file's escaping. The word holds a backslash followed by the letter t,
// which must not come back as a TAB, while the pronunciation holds a real TAB, which must not
// split the row into five fields.
TEST_F(LexiconTest, FieldsSurviveTheFileExactly)
{
    // Blanks and backslashes of a word, and a TAB of a pronunciation, come back as they went in.
    const QString word = QStringLiteral(" a\\tb\\n c ");
    const QString pronunciation = QStringLiteral(" k ae 1\tt ");
    ASSERT_EQ(m_lexicon->AddPronunciation(word, kEn, SPSNoun, pronunciation), S_OK);
    const QByteArray bytes = fileBytes();
    EXPECT_TRUE(bytes.startsWith("orvel-lexicon 1\n")) << bytes.constData();
    // Three line ends show that the backslash and n of the word did not become a line break in the
    // file.
    EXPECT_EQ(bytes.count('\n'), 3) << "version, comment and one entry line";
    EXPECT_EQ(rows(SLTUser, kEn),
              std::vector<std::string>{(word + QStringLiteral("/1000/") + pronunciation).toStdString()});
    // Removal compares with what was read back, so it finds the entry only if the leading and
    // trailing blanks survived too.
    EXPECT_EQ(m_lexicon->RemovePronunciation(word, kEn, SPSNoun, pronunciation), S_OK);
}

// A row of the lexicon text file is one line of fields apart by TABs.
TEST_F(LexiconTest, AWordWithATabOrALineBreakIsRefused)
{
    // The Japanese rows have the fault in the word, the other two in the pronunciation. Both
    // fields are held to the rule, also for 0x407, whose symbols are otherwise not checked.
    const struct {
        QString word;
        int langId;
        QString pronunciation;
    } refused[] = {
        {QStringLiteral("猫\tネコ"), kJa, QStringLiteral("ネコ")},
        {QStringLiteral("猫\n"), kJa, QStringLiteral("ネコ")},
        {QStringLiteral("\r猫"), kJa, QStringLiteral("ネコ")},
        {QStringLiteral("cat"), kEn, QStringLiteral("k ae 1\nt")},
        {QStringLiteral("Haus"), 0x407, QStringLiteral("h aU\r\ns")},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(m_lexicon->AddPronunciation(r.word, r.langId, SPSNoun, r.pronunciation), E_INVALIDARG)
            << r.word.toStdString() << " " << r.pronunciation.toStdString();
        // Only the Japanese rows have a word that does not fit; "cat" and "Haus" fit a row and are
        // refused for their pronunciation, so the language id keeps them out of this check.
        EXPECT_FALSE(Lexicon::wordFitsARow(r.word) && r.langId == kJa);
    }
    // A refused change must not even create a file with nothing but the version line.
    EXPECT_FALSE(QFile::exists(userFile())) << "nothing written";
    // Blanks and a backslash fit, because the file can escape them; here \t is two characters, not
    // a TAB.
    EXPECT_TRUE(Lexicon::wordFitsARow(u" a\\tb "));
}

TEST_F(LexiconTest, AFileThatCannotBeParsedIsNeverOverwritten)
{
    // One fault each: a wrong first line, a version that is not known, a missing field, an unknown
    // escape, bytes that are not UTF-8, and a language id that is not hexadecimal. A single bad
    // row makes the whole file unreadable instead of being skipped.
    const QByteArray junk[] = {
        QByteArray("not a lexicon\n411\t1000\t語\tゴ\n"),
        QByteArray("orvel-lexicon 2\n"),
        QByteArray("orvel-lexicon 1\n411\t1000\t語\n"),
        QByteArray("orvel-lexicon 1\n411\t1000\t語\tゴ\\q\n"),
        QByteArray("orvel-lexicon 1\n411\t1000\t\xff\xfe\tゴ\n"),
        QByteArray("orvel-lexicon 1\nzz\t1000\t語\tゴ\n"),
    };
    // Changing a file that was only partly understood would lose the rest of it, so both kinds of
    // change fail. Looking up words for reading does not fail; it goes on with an empty user list.
    for (const QByteArray& bytes : junk) {
        writeFile(bytes);
        EXPECT_EQ(m_lexicon->AddPronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
                  SPERR_LEXICON_UNREADABLE)
            << bytes.constData();
        EXPECT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("語"), kJa, SPSNoun, QStringLiteral("ゴ")),
                  SPERR_LEXICON_UNREADABLE);
        SpLexiconWords words;
        EXPECT_EQ(m_lexicon->GetWords(SLTUser, &words), SPERR_LEXICON_UNREADABLE);
        EXPECT_EQ(m_lexicon->GetWords(SLTApp, &words), S_OK) << "the application lexicon still lists";
        EXPECT_TRUE(Lexicon::current()->user().empty()) << "reading goes on without the user's words";
        // Compared byte for byte after the refused changes, so even a rewrite that only tidied the
        // file would show.
        EXPECT_EQ(fileBytes(), bytes);
    }
    // Comments, blank lines, CR LF and a byte-order mark are no reason to refuse a file.
    writeFile("\xef\xbb\xbforvel-lexicon 1\r\n# mine\r\n\r\n411\t1000\t語\tゴ\r\n");
    EXPECT_EQ(rows(), std::vector<std::string>{"語/1000/ゴ"});
}

// If two processes both read the file, each added a word and each wrote its result, the later
// write would drop the other's word. The test passes only if reading, changing and writing are one
// step between processes.
TEST_F(LexiconTest, TwoProcessesAddingAtOnceKeepEveryWord)
{
    constexpr int kEach = 100;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child makes its own lexicon and leaves through _exit. Returning would run the rest
        // of the test a second time and destroy the fixture, whose temporary folder the parent and
        // the other child still use.
        if (children[c] == 0) {
            std::unique_ptr<SpLexicon> lexicon;
            SpLexicon::create(&lexicon);
            // Failures are counted and passed on as the exit status, because a gtest failure
            // recorded in the child would never reach the parent.
            int failures = 0;
            for (int i = 0; i < kEach; ++i)
                failures += Failed(lexicon->AddPronunciation(QStringLiteral("w%1-%2").arg(c).arg(i), kEn,
                                                             SPSNoun, QStringLiteral("w er 1 d")));
            ::_exit(failures ? 1 : 0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The parent's lexicon was created before the children wrote, so this also shows that GetWords
    // looks at the file as it is now.
    const std::vector<std::string> all = rows(SLTUser, kEn);
    EXPECT_EQ(all.size(), 2u * kEach);
    // The words run from w0-0 to w1-99 and are all different, so 200 rows that are also 200
    // distinct ones mean none was lost and none written twice.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 2u * kEach);
}

TEST_F(LexiconTest, AChangeIsSeenOnTheNextLookAndNothingIsReadWhenNothingChanged)
{
    // The snapshots are compared as pointers, not by content: the same pointer means the lexicon
    // was not built again. Holding on to it also keeps a freed address from being reused and
    // passing as the same snapshot.
    const LexiconSnapshotPtr before = Lexicon::current();
    EXPECT_EQ(Lexicon::current(), before) << "no change, the same snapshot";
    EXPECT_EQ(before->find(kJa, u"猫"), nullptr);

    // Another process's change: the file replaced behind this one's back.
    writeFile("orvel-lexicon 1\n411\t1000\t猫\tネコ\n");
    const LexiconSnapshotPtr after = Lexicon::current();
    ASSERT_NE(after->find(kJa, u"猫"), nullptr);
    EXPECT_EQ(after->find(kJa, u"猫")->pronunciation, QStringLiteral("ネコ"));
    EXPECT_EQ(Lexicon::current(), after);

    // A change made through this process's own lexicon has to reach the readers' snapshot just as
    // an outside one does.
    ASSERT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
              S_OK);
    EXPECT_EQ(Lexicon::current()->find(kJa, u"猫"), nullptr);
}

TEST_F(LexiconTest, TheApplicationLexiconShipsWithTheProgram)
{
    // 小鳥遊 is a name MeCab reads wrongly.
    const std::vector<std::string> japanese = rows(SLTApp);
    EXPECT_NE(std::find(japanese.begin(), japanese.end(), "小鳥遊/1000/タカナシ"), japanese.end());
    const std::vector<std::string> english = rows(SLTApp, kEn);
    EXPECT_FALSE(english.empty());
    // Every shipped pronunciation is one its language can speak.
    SpLexiconWords words;
    ASSERT_EQ(m_lexicon->GetWords(SLTApp, &words), S_OK);
    // rows() shows only the symbols, so the ids are checked here. An empty list would mean a
    // shipped pronunciation that could not be converted.
    for (int i = 0; i < words.Count(); ++i) {
        const SpLexiconWord* w = nullptr;
        ASSERT_EQ(words.Item(i, &w), S_OK);
        for (const SpLexiconPronunciation& p : w->Pronunciations)
            EXPECT_FALSE(p.PhoneIds.empty()) << w->Word.toStdString();
    }
    EXPECT_TRUE(rows(SLTUser).empty()) << "nothing of it is the user's";
}

TEST(LexiconSnapshot, LooksUpUserBeforeApplicationAndPrefersThePartOfSpeech)
{
    // The first list holds the user's entries, the second the application's. 生 is in both, so a
    // lookup that returns セー has passed over the user's words.
    const LexiconSnapshot s(
        {
            {kJa, QStringLiteral("生"), SPSNoun, QStringLiteral("ナマ")},
            {kJa, QStringLiteral("生"), SPSVerb, QStringLiteral("イキ")},
            {kEn, QStringLiteral("Read"), SPSVerb, QStringLiteral("r iy 1 d")},
            {kEn, QStringLiteral("read"), SPSModifier, QStringLiteral("r eh 1 d")},
        },
        {
            {kJa, QStringLiteral("生"), SPSNoun, QStringLiteral("セー")},
            {kJa, QStringLiteral("生ビール"), SPSNoun, QStringLiteral("ナマビール")},
            {kJa, QStringLiteral("ＰＣ"), SPSNoun, QStringLiteral("パソコン")},
        });
    // When no entry has the wanted part of speech, the first entry of the word is taken: 生 as
    // interjection gives ナマ, not the application's セー. Japanese matches across character width but
    // keeps case, so PC finds ＰＣ and pc finds nothing. English ignores case, so Read and read are
    // one word with two entries.
    struct Case {
        int langId;
        const char16_t* word;
        int pos;
        const char* expected; // nullptr: no entry
    } cases[] = {
        {kJa, u"生", SPSUnknown, "ナマ"},        {kJa, u"生", SPSVerb, "イキ"},
        {kJa, u"生", SPSInterjection, "ナマ"},   {kJa, u"生ビール", SPSVerb, "ナマビール"},
        {kJa, u"PC", SPSUnknown, "パソコン"},    {kJa, u"pc", SPSUnknown, nullptr},
        {kEn, u"READ", SPSModifier, "r eh 1 d"}, {kEn, u"read", SPSUnknown, "r iy 1 d"},
        {kEn, u"生", SPSUnknown, nullptr},
    };
    for (const Case& c : cases) {
        const LexiconEntry* e = s.find(c.langId, c.word, c.pos);
        // The text "none" stands for a null entry, so a miss and a hit are compared, and printed,
        // in the same way.
        EXPECT_EQ(e ? e->pronunciation.toStdString() : std::string("none"), c.expected ? c.expected : "none")
            << QString::fromUtf16(c.word).toStdString();
    }

    // The longest word wins, matched on the text as written.
    const QString text = QStringLiteral("冷えた生ビールとＰＣ");
    const LexiconEntry* e = nullptr;
    // 生 stands at index 3. The user's entry for it is one character long, the application's 生ビール
    // four, and length decides before the question of whose entry it is.
    EXPECT_EQ(s.longestMatchAt(kJa, text, 3, SPSUnknown, &e), 4);
    EXPECT_EQ(e->pronunciation, QStringLiteral("ナマビール"));
    EXPECT_EQ(s.longestMatchAt(kJa, text, 0, SPSUnknown, &e), 0);
    // The entry pointer still held 生ビール from the call before, so this shows that a miss resets it.
    EXPECT_EQ(e, nullptr);
    // ＰＣ takes indexes 8 and 9. Starting at 9 leaves only Ｃ, which is no word of the lexicon.
    EXPECT_EQ(s.longestMatchAt(kJa, text, 8, SPSUnknown, &e), 2);
    EXPECT_EQ(s.longestMatchAt(kJa, text, 9, SPSUnknown, &e), 0) << "half a word";
    EXPECT_EQ(s.longestMatchAt(kJa, u"生", 0, SPSVerb, &e), 1);
    EXPECT_EQ(e->pronunciation, QStringLiteral("イキ"));
}

TEST(PhoneConverter, ChecksPronunciationsOfItsLanguage)
{
    std::unique_ptr<SpPhoneConverter> converter;
    ASSERT_EQ(SpPhoneConverter::create(&converter), S_OK);
    std::vector<int> ids;
    // A converter has no language until one is set, and converting before that is an error, not a
    // guess at a default.
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("ア"), &ids), SPERR_UNINITIALIZED);
    EXPECT_EQ(converter->put_LanguageId(0x407), SPERR_UNSUPPORTED_LANG);
    ASSERT_EQ(converter->put_LanguageId(kJa), S_OK);
    int langId = 0;
    EXPECT_EQ(converter->get_LanguageId(&langId), S_OK);
    EXPECT_EQ(langId, kJa);
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("トーキョー"), &ids), S_OK);
    QString back;
    // Ids turned back into symbols must give the same text, long-vowel marks included.
    EXPECT_EQ(converter->IdToPhone(ids, &back), S_OK);
    EXPECT_EQ(back, QStringLiteral("トーキョー"));
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("tokyo"), &ids), E_INVALIDARG);
    EXPECT_EQ(converter->IdToPhone({9999}, &back), E_INVALIDARG);
    // Setting another language on the same converter exchanges its phone set: the kana accepted
    // above are refused below.
    ASSERT_EQ(converter->put_LanguageId(kEn), S_OK);
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("h eh 1 l ow"), &ids), S_OK);
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("トーキョー"), &ids), E_INVALIDARG);
}

} // namespace

namespace {

// Inside a batch each change is answered from the state the earlier ones left, though the file
// does not show them yet. So the second removal of 犬 finds nothing, and the second 猫 is already
// there.
TEST_F(LexiconTest, ABatchAnswersEachChangeAndWritesOnce)
{
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("犬"), kJa, SPSNoun, QStringLiteral("イヌ")), S_OK);
    const QByteArray before = fileBytes();
    ASSERT_EQ(m_lexicon->BeginChanges(), S_OK);
    EXPECT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("犬"), kJa, SPSNoun, QStringLiteral("イヌ")),
              S_OK);
    EXPECT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("犬"), kJa, SPSNoun, QStringLiteral("イヌ")),
              SPERR_NOT_IN_LEX);
    EXPECT_EQ(m_lexicon->AddPronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")), S_OK);
    EXPECT_EQ(m_lexicon->AddPronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
              SP_ALREADY_IN_LEX);
    EXPECT_EQ(fileBytes(), before) << "nothing written before the end";
    EXPECT_EQ(m_lexicon->EndChanges(), S_OK);
    EXPECT_EQ(rows(), std::vector<std::string>{"猫/1000/ネコ"});

    writeFile("junk\n");
    // A batch that could not begin is not open, so the EndChanges after it has nothing to end and
    // says so.
    EXPECT_EQ(m_lexicon->BeginChanges(), SPERR_LEXICON_UNREADABLE);
    EXPECT_EQ(m_lexicon->EndChanges(), SPERR_UNINITIALIZED);
}

} // namespace

namespace {

// The lexicon's warnings, as a user sees them on standard error.
class LexiconWarnings {
public:
    // Qt has one message handler for the whole process. This one is in place for as long as the
    // object lives and the destructor puts the former one back, so only one should exist at a
    // time. The list is emptied first, since it outlives the object.
    LexiconWarnings()
    {
        all().clear();
        m_previous = qInstallMessageHandler(&LexiconWarnings::handle);
    }
    ~LexiconWarnings() { qInstallMessageHandler(m_previous); }
    // Qt takes a plain function as handler and passes it no object, so the list has to be static.
    // It is shared by every instance.
    static std::vector<std::string>& all()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Other categories and levels are dropped, not handed to the former handler, so they
        // cannot disturb the count and are not printed either.
        if (type == QtWarningMsg && qstrcmp(context.category, "orvel.lexicon") == 0)
            all().push_back(text.toStdString());
    }
    QtMessageHandler m_previous = nullptr;
};

// Whatever stands in the user file's place goes.
void clearPlace(const QString& path)
{
    // QFile::remove takes files, pipes and links but leaves a folder alone; the second call deals
    // with the folder. In this order a link is removed itself before anything could walk through
    // it into its target.
    QFile::remove(path);
    QDir(path).removeRecursively();
}

TEST_F(LexiconTest, AFaultyFileIsToldOnceWithItsLineAndItsFault)
{
    const struct {
        QByteArray bytes; // empty: a folder in the file's place
        const char* told;
    } cases[] = {
        {"orvel-lexicon 1\n# mine\n411\t1000\t語\n", "line 3 has 3 fields where 4 are expected"},
        {"my own notes\n", "line 1 is not the version line \"orvel-lexicon 1\""},
        {"orvel-lexicon 1\n\n411\t1000\t\xff\xfe\tゴ\n", "line 3 is not UTF-8 text"},
        {"orvel-lexicon 1\nzz\t1000\t語\tゴ\n", "line 2 has the language id \"zz\", which is no hexadecimal"},
        {"orvel-lexicon 1\n411\t1000\t語\tゴ\\q\n", "line 2 has a backslash followed by none of"},
        {"orvel-lexicon 1\r\n411\t1000\t\tゴ\r\n", "line 2 has an empty word"},
        {{}, "is a folder, not a file"},
    };
    for (const auto& c : cases) {
        clearPlace(userFile());
        if (c.bytes.isEmpty())
            QDir().mkpath(userFile());
        else
            writeFile(c.bytes);
        // Created anew for each case, after the file is in place. Every case expects one warning,
        // so a fault is told once for each faulty file and not just once in the life of the
        // process.
        LexiconWarnings warnings;
        // Many lines read with it, as a reading does, and the lists of a browser.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(Lexicon::current()->user().empty());
        SpLexiconWords words;
        EXPECT_TRUE(Failed(m_lexicon->GetWords(SLTUser, &words)));
        EXPECT_TRUE(Failed(m_lexicon->GetWords(SLTUser, &words)));
        // Five looks for reading and two failed lists give one warning between them. ASSERT,
        // because the lines below read the first element.
        ASSERT_EQ(warnings.all().size(), 1u) << c.told;
        EXPECT_NE(warnings.all()[0].find(userFile().toStdString() + " "), std::string::npos)
            << warnings.all()[0];
        EXPECT_NE(warnings.all()[0].find(c.told), std::string::npos) << warnings.all()[0];
    }
}

// A pipe in the file's place would hold a read until a writer came; a
// device or a file too big would be read until memory ran out.
TEST_F(LexiconTest, WhatStandsInTheFilesPlaceIsRefusedUnreadAndLeftAsItIs)
{
    const std::string path = userFile().toStdString();
    // 64 MB is 67108864 bytes. The last case is one byte longer, so it fails at the limit itself.
    constexpr off_t kLimit = 64 << 20;
    const struct {
        const char* what;
        std::function<void()> make;
        HRESULT expected;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, E_NOT_REGULAR_FILE},
        {"a link to an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         E_NOT_REGULAR_FILE},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(userFile())); }, E_PATH_IS_FOLDER},
        {"one byte over 64 MB",
         [&] {
             writeFile("orvel-lexicon 1\n");
             // truncate extends the file with a hole, so it takes hardly any space on disk. Its
             // version line is valid, which leaves the size as the reason for the refusal.
             ASSERT_EQ(::truncate(path.c_str(), kLimit + 1), 0);
         },
         SPERR_LEXICON_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearPlace(userFile());
        // clearPlace removes only what stands at the file's path, and mkfifo and symlink need the
        // folder to be there.
        QDir().mkpath(m_dir.path() + QStringLiteral("/orvel"));
        c.make();
        // lstat looks at the link itself; stat would follow it and describe /dev/zero.
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        // Runs in a child process, so a call that blocks on the pipe or reads the device without
        // end gives a missing answer instead of hanging the whole test run.
        const std::optional<std::string> answers = inChild([] {
            std::unique_ptr<SpLexicon> lexicon;
            SpLexicon::create(&lexicon);
            SpLexiconWords words;
            // Items of a braced list are evaluated from left to right, so the codes come out in
            // the order written. The first four touch the user file; the last two must work
            // without it.
            const HRESULT codes[] = {
                lexicon->GetWords(SLTUser, &words),
                lexicon->AddPronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
                lexicon->RemovePronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
                lexicon->BeginChanges(),
                Lexicon::current()->user().empty() ? S_OK : E_FAIL,
                lexicon->GetWords(SLTApp, &words),
            };
            std::string out;
            for (HRESULT hr : codes)
                out += QString::number(unsigned(hr), 16).toStdString() + " ";
            return out;
        });
        ASSERT_TRUE(answers) << "waited on the file";
        const std::string code = QString::number(unsigned(c.expected), 16).toStdString() + " ";
        // Four times the expected code, then two zeros: S_OK for a snapshot without user words and
        // S_OK for the application's list.
        EXPECT_EQ(*answers, code + code + code + code + "0 0 ");
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        // The same inode means the entry was not replaced by a new file under its name, which
        // equal mode and size alone could not tell.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    clearPlace(userFile());
}

TEST_F(LexiconTest, CommentsAndBlankLinesStayWhereTheyStand)
{
    // The last line has no line end. An entry added after it must first get one, or it would
    // become part of the comment; the expected bytes below show "# the end" closed and the new row
    // under it.
    const QByteArray mine = "orvel-lexicon 1\n"
                            "# my readings, kept by hand\n"
                            "\n"
                            "411\t1000\t犬\tイヌ\n"
                            "# cats\n"
                            "411\t1000\t猫\tネコ\n"
                            "411\t1000\t猫\tネコ\n"
                            "  \n"
                            "# the end";
    // "# cats" stays although the row above it went, and the line of two blanks keeps its blanks.
    // Only the first of the two equal 猫 rows is gone.
    const QByteArray changed = "orvel-lexicon 1\n"
                               "# my readings, kept by hand\n"
                               "\n"
                               "# cats\n"
                               "411\t1000\t猫\tネコ\n"
                               "  \n"
                               "# the end\n"
                               "411\t1000\t鳥\tトリ\n";
    // Both ways of changing have to leave the very same bytes, so the steps and the expected
    // result are shared.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in a batch" : "one change at a time");
        writeFile(mine);
        if (batch) {
            ASSERT_EQ(m_lexicon->BeginChanges(), S_OK);
        }
        EXPECT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("犬"), kJa, SPSNoun, QStringLiteral("イヌ")),
                  S_OK);
        EXPECT_EQ(m_lexicon->AddPronunciation(QStringLiteral("鳥"), kJa, SPSNoun, QStringLiteral("トリ")),
                  S_OK);
        // The same entry twice, as a hand may leave it: the first goes, the second stays.
        EXPECT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
                  S_OK);
        EXPECT_EQ(m_lexicon->AddPronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
                  SP_ALREADY_IN_LEX);
        if (batch) {
            ASSERT_EQ(m_lexicon->EndChanges(), S_OK);
        }
        EXPECT_EQ(fileBytes(), changed);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(rows(), (std::vector<std::string>{"猫/1000/ネコ", "鳥/1000/トリ"}));
    }
}

TEST_F(LexiconTest, AReadOnlyFileIsNotChanged)
{
    writeFile("orvel-lexicon 1\n411\t1000\t犬\tイヌ\n");
    // Putting a new file over a read-only one by renaming needs only a writable folder, so the
    // system would not stop that. The mode of the file itself has to be respected.
    ASSERT_EQ(::chmod(QFile::encodeName(userFile()).constData(), 0444), 0);
    EXPECT_EQ(m_lexicon->AddPronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")),
              E_ACCESSDENIED);
    EXPECT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("犬"), kJa, SPSNoun, QStringLiteral("イヌ")),
              E_ACCESSDENIED);
    // Refused at the beginning, so a caller does not collect a batch of changes that could not be
    // written at the end.
    EXPECT_EQ(m_lexicon->BeginChanges(), E_ACCESSDENIED);
    EXPECT_EQ(fileBytes(), QByteArray("orvel-lexicon 1\n411\t1000\t犬\tイヌ\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(userFile()).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(rows(), std::vector<std::string>{"犬/1000/イヌ"}) << "it is still read";
}

TEST_F(LexiconTest, TemporaryFilesOfAChangeThatDiedAreRemovedByTheNext)
{
    const QString folder = m_dir.path() + QStringLiteral("/orvel/");
    QDir().mkpath(folder);
    // Leaves a row cut off in its third field, as a writer that died halfway would.
    const auto make = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("orvel-lexicon 1\n411\t1000\t");
    };
    // Both names have the form of the lexicon's temporary files: a dot, the file name, a dot and
    // six letters or digits. What parts them is that one is locked.
    const QString stale = folder + QStringLiteral(".lexicon.txt.a1B2c3");
    const QString beingWritten = folder + QStringLiteral(".lexicon.txt.Zz9Yy8");
    // Near misses that must stay: a suffix too short, no leading dot, a sign that is neither
    // letter nor digit, another file's temporary, and a fitting name in the folder above.
    const QStringList others = {
        folder + QStringLiteral(".lexicon.txt.abc"),           folder + QStringLiteral("lexicon.txt.a1B2c3"),
        folder + QStringLiteral(".lexicon.txt.a1B2c!"),        folder + QStringLiteral(".speech.conf.a1B2c3"),
        m_dir.path() + QStringLiteral("/.lexicon.txt.a1B2c3"),
    };
    for (const QString& path : QStringList{stale, beingWritten} + others)
        make(path);
    // A folder and a link with fitting names are left too; only regular files count as leftovers.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral(".lexicon.txt.d1R2e3")));
    ASSERT_TRUE(QFile::link(others.back(), folder + QStringLiteral(".lexicon.txt.l1N2k3")));
    // A writer holds the lock of its temporary file while it writes.
    const int writer = ::open(QFile::encodeName(beingWritten).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // flock locks belong to the open file, not to the process, so a second open in this same
    // process is kept out as well. That lets the test play the other writer without a fork.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    // The cleaning is part of this change. The writer is closed only afterwards, because closing
    // releases the lock and would make its file look stale.
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("猫"), kJa, SPSNoun, QStringLiteral("ネコ")), S_OK);
    ::close(writer);
    // Only the stale one went, and the change itself left none.
    QStringList left =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorted, since the expected text is one string. Capitals come before small letters, so Zz9Yy8
    // stands first. The lock file remains after the change and belongs to the list.
    left.sort();
    EXPECT_EQ(left.join(u' ').toStdString(), ".lexicon.txt.Zz9Yy8 .lexicon.txt.a1B2c! .lexicon.txt.abc "
                                             ".lexicon.txt.d1R2e3 .lexicon.txt.l1N2k3 .speech.conf.a1B2c3 "
                                             "lexicon.txt lexicon.txt.a1B2c3 lexicon.txt.lock");
    // This file is also the target of the link above, so it would be gone if the cleaning had
    // followed the link.
    EXPECT_TRUE(QFile::exists(others.back())) << "nothing outside its folder";
}

} // namespace
