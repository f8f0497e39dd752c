// The lexicon platform: the user file shared by every process, the shipped
// application lexicon, lookups for reading, and the phone converter.
#include "speech/platform/Lexicon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {

constexpr int kJa = 0x411;
constexpr int kEn = 0x409;

class LexiconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        ASSERT_EQ(SpLexicon::create(&m_lexicon), S_OK);
    }
    QString userFile() const { return m_dir.path() + QStringLiteral("/orvel/lexicon.txt"); }
    QByteArray fileBytes() const
    {
        QFile f(userFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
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
    for (const Step& s : steps) {
        const HRESULT hr = s.add ? m_lexicon->AddPronunciation(s.word, s.langId, s.pos, s.pronunciation)
                                 : m_lexicon->RemovePronunciation(s.word, s.langId, s.pos, s.pronunciation);
        EXPECT_EQ(hr, s.expected) << s.what;
    }
    EXPECT_EQ(rows(), std::vector<std::string>{"東京/1000/トーキョー"});
    EXPECT_EQ(rows(SLTUser, kEn), std::vector<std::string>{"Debian/1000/d eh 1 b iy ax n"});
    EXPECT_EQ(rows(SLTUser, 0x407), std::vector<std::string>{"Haus/1000/h aU s"});
}

TEST_F(LexiconTest, WordsListTheirPronunciationsInTheOrderAdded)
{
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("生"), kJa, SPSNoun, QStringLiteral("ナマ")), S_OK);
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("魚"), kJa, SPSNoun, QStringLiteral("サカナ")),
              S_OK);
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("生"), kJa, SPSVerb, QStringLiteral("イキ")), S_OK);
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
    EXPECT_EQ(first->Pronunciations[0].PhoneIds.size(), 2u);
    const SpLexiconWord* none = nullptr;
    EXPECT_EQ(words.Item(2, &none), E_INVALIDARG);
    EXPECT_EQ(m_lexicon->GetWords(0, &words), E_INVALIDARG);
    EXPECT_EQ(m_lexicon->GetWords(4, &words), E_INVALIDARG);
}

TEST_F(LexiconTest, FieldsSurviveTheFileExactly)
{
    // Blanks, TABs, line breaks and backslashes of a word come back as they went in.
    const QString word = QStringLiteral(" a\tb\\n\nc\r ");
    ASSERT_EQ(m_lexicon->AddPronunciation(word, kEn, SPSNoun, QStringLiteral(" k ae 1 t ")), S_OK);
    const QByteArray bytes = fileBytes();
    EXPECT_TRUE(bytes.startsWith("orvel-lexicon 1\n")) << bytes.constData();
    EXPECT_EQ(bytes.count('\n'), 3) << "version, comment and one entry line";
    EXPECT_EQ(rows(SLTUser, kEn),
              std::vector<std::string>{(word + QStringLiteral("/1000/ k ae 1 t ")).toStdString()});
    EXPECT_EQ(m_lexicon->RemovePronunciation(word, kEn, SPSNoun, QStringLiteral(" k ae 1 t ")), S_OK);
}

TEST_F(LexiconTest, AFileThatCannotBeParsedIsNeverOverwritten)
{
    const QByteArray junk[] = {
        QByteArray("not a lexicon\n411\t1000\t語\tゴ\n"),
        QByteArray("orvel-lexicon 2\n"),
        QByteArray("orvel-lexicon 1\n411\t1000\t語\n"),
        QByteArray("orvel-lexicon 1\n411\t1000\t語\tゴ\\q\n"),
        QByteArray("orvel-lexicon 1\n411\t1000\t\xff\xfe\tゴ\n"),
        QByteArray("orvel-lexicon 1\nzz\t1000\t語\tゴ\n"),
    };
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
        EXPECT_EQ(fileBytes(), bytes);
    }
    // Comments, blank lines, CR LF and a byte-order mark are no reason to refuse a file.
    writeFile("\xef\xbb\xbforvel-lexicon 1\r\n# mine\r\n\r\n411\t1000\t語\tゴ\r\n");
    EXPECT_EQ(rows(), std::vector<std::string>{"語/1000/ゴ"});
}

TEST_F(LexiconTest, TwoProcessesAddingAtOnceKeepEveryWord)
{
    constexpr int kEach = 100;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            std::unique_ptr<SpLexicon> lexicon;
            SpLexicon::create(&lexicon);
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
    const std::vector<std::string> all = rows(SLTUser, kEn);
    EXPECT_EQ(all.size(), 2u * kEach);
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 2u * kEach);
}

TEST_F(LexiconTest, AChangeIsSeenOnTheNextLookAndNothingIsReadWhenNothingChanged)
{
    const LexiconSnapshotPtr before = Lexicon::current();
    EXPECT_EQ(Lexicon::current(), before) << "no change, the same snapshot";
    EXPECT_EQ(before->find(kJa, u"猫"), nullptr);

    // Another process's change: the file replaced behind this one's back.
    writeFile("orvel-lexicon 1\n411\t1000\t猫\tネコ\n");
    const LexiconSnapshotPtr after = Lexicon::current();
    ASSERT_NE(after->find(kJa, u"猫"), nullptr);
    EXPECT_EQ(after->find(kJa, u"猫")->pronunciation, QStringLiteral("ネコ"));
    EXPECT_EQ(Lexicon::current(), after);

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
        EXPECT_EQ(e ? e->pronunciation.toStdString() : std::string("none"), c.expected ? c.expected : "none")
            << QString::fromUtf16(c.word).toStdString();
    }

    // The longest word wins, matched on the text as written.
    const QString text = QStringLiteral("冷えた生ビールとＰＣ");
    const LexiconEntry* e = nullptr;
    EXPECT_EQ(s.longestMatchAt(kJa, text, 3, SPSUnknown, &e), 4);
    EXPECT_EQ(e->pronunciation, QStringLiteral("ナマビール"));
    EXPECT_EQ(s.longestMatchAt(kJa, text, 0, SPSUnknown, &e), 0);
    EXPECT_EQ(e, nullptr);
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
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("ア"), &ids), SPERR_UNINITIALIZED);
    EXPECT_EQ(converter->put_LanguageId(0x407), SPERR_UNSUPPORTED_LANG);
    ASSERT_EQ(converter->put_LanguageId(kJa), S_OK);
    int langId = 0;
    EXPECT_EQ(converter->get_LanguageId(&langId), S_OK);
    EXPECT_EQ(langId, kJa);
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("トーキョー"), &ids), S_OK);
    QString back;
    EXPECT_EQ(converter->IdToPhone(ids, &back), S_OK);
    EXPECT_EQ(back, QStringLiteral("トーキョー"));
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("tokyo"), &ids), E_INVALIDARG);
    EXPECT_EQ(converter->IdToPhone({9999}, &back), E_INVALIDARG);
    ASSERT_EQ(converter->put_LanguageId(kEn), S_OK);
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("h eh 1 l ow"), &ids), S_OK);
    EXPECT_EQ(converter->PhoneToId(QStringLiteral("トーキョー"), &ids), E_INVALIDARG);
}

} // namespace

namespace {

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
    EXPECT_EQ(m_lexicon->BeginChanges(), SPERR_LEXICON_UNREADABLE);
    EXPECT_EQ(m_lexicon->EndChanges(), SPERR_UNINITIALIZED);
}

} // namespace
