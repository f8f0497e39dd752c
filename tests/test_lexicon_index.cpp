// SPDX-License-Identifier: GPL-3.0-or-later
// A large user lexicon is read through an index file beside it: the same
// words as the text gives, an index made anew when the text changes, one that
// disagrees never used, and two processes making it at once.
#include "speech/platform/Lexicon.h"
#include "speech/text/LexiconIndexFile.h"

#include "tests/support/InChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

constexpr int kJa = 0x411;
constexpr int kEn = 0x409;
// Large enough to be read through an index file.
constexpr int kEntries = 12000;

// Writes i + 1 in base 25 with the 25 letters as digits, lowest digit first, so two different
// numbers get two different readings. kana(0) starts from n = 1 and gives イ; kana(11999) starts
// from n = 12000, whose digits 0, 5 and 19 give アカト. Without the added 1 the loop would not run
// for 0 and the reading would be empty.
QString kana(int i)
{
    static const QString letters = QStringLiteral("アイウエオカキクケコサシスセソタチツテトナニヌネノ");
    QString out;
    for (int n = i + 1; n > 0; n /= int(letters.size()))
        out += letters[n % letters.size()];
    return out;
}

// A large lexicon file with a comment, a blank line and some words of note.
QByteArray largeLexicon(const QString& catReading)
{
    // The header must come first. The fields of a word are split by tabs: language in hexadecimal
    // without its 0x (411 is kJa), part of speech, word, reading.
    QByteArray text = "orvel-lexicon 1\n# the user's own note\n\n";
    for (int i = 0; i < kEntries; ++i)
        text += QStringLiteral("411\t1000\t語%1\t%2\n").arg(i).arg(kana(i)).toUtf8();
    // 猫 stands twice, first as 1000 and then as 2000, so a lookup with SPSVerb has to pass over
    // the first entry to reach ビョー, while SPSUnknown takes the first one.
    text += QStringLiteral("411\t1000\t猫\t%1\n411\t2000\t猫\tビョー\n").arg(catReading).toUtf8();
    // 生ビール has to stay the last entry, because the listing test expects its reading from
    // user().back().
    text += "409\t1000\tRead\tr iy 1 d\n411\t1000\t生ビール\tナマビール\n";
    return text;
}

// Puts a fixed set of lookups into one string, so that a child process can hand its result back
// and a test can compare it in one step. A word that is not found becomes a dash, which keeps the
// later results in their places.
std::string lookups(const LexiconSnapshot& s)
{
    const struct {
        int langId;
        const char16_t* word;
        int pos;
    } cases[] = {
        {kJa, u"猫", SPSUnknown},      {kJa, u"猫", SPSVerb},         {kJa, u"語0", SPSUnknown},
        {kJa, u"語11999", SPSUnknown}, {kJa, u"語12000", SPSUnknown}, {kEn, u"READ", SPSUnknown},
        {kEn, u"猫", SPSUnknown},
    };
    std::string out;
    for (const auto& c : cases) {
        const LexiconEntry* e = s.find(c.langId, c.word, c.pos);
        out += (e ? e->pronunciation.toStdString() : std::string("-")) + " ";
    }
    const LexiconEntry* e = nullptr;
    // Offset 3 is where 生 stands, after 冷えた. 生ビール has four UTF-16 units, so the string ends in
    // 4ナマビール.
    const qsizetype length = s.longestMatchAt(kJa, u"冷えた生ビール", 3, SPSUnknown, &e);
    out += std::to_string(length) + (e ? e->pronunciation.toStdString() : "-");
    return out;
}

// The results of lookups() in the order of its cases: 語0 gives kana(0) = イ, 語11999 gives アカト,
// 語12000 is one past the last entry and gives a dash, READ finds Read despite its case, and 猫
// asked for as English gives a dash. A change to largeLexicon() or to the cases must be made here
// too.
const std::string kExpected = "ネコ ビョー イ アカト - r iy 1 d - 4ナマビール";

class LexiconIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Must be set before a child asks for Lexicon::current(), so that the lexicon comes from
        // the test's own folder and not from that of the person running the tests.
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        QDir().mkpath(m_dir.path() + QStringLiteral("/orvel"));
    }
    std::string userFile() const
    {
        return (m_dir.path() + QStringLiteral("/orvel/lexicon.txt")).toStdString();
    }
    std::string indexFile() const { return userFile() + ".index"; }
    void writeText(const QByteArray& bytes) const
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a child can read it. Truncating keeps the same file and inode number.
        std::ofstream(userFile(), std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    static QByteArray bytesOf(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What a new reading process finds: its lookups, from a snapshot of its own.
    static std::string readingInChild()
    {
        // A child that fails gives a text that no expected result equals, so the comparison fails
        // instead of passing on an empty string.
        return inChild([] { return lookups(*Lexicon::current()); }).value_or("(the child failed)");
    }
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would show.
    // QDir sorts by name by default, which is why callers can compare against a list in fixed
    // order.
    std::vector<std::string> folder() const
    {
        std::vector<std::string> names;
        for (const QString& name :
             QDir(m_dir.path() + QStringLiteral("/orvel")).entryList(QDir::Files | QDir::Hidden))
            names.push_back(name.toStdString());
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(LexiconIndexTest, ALargeLexiconIsReadThroughItsIndexWithTheWordsTheTextGives)
{
    const QByteArray text = largeLexicon(QStringLiteral("ネコ"));
    writeText(text);
    EXPECT_EQ(readingInChild(), kExpected) << "the reading that makes the index";
    EXPECT_EQ(folder(), (std::vector<std::string>{"lexicon.txt", "lexicon.txt.index"}));
    const QByteArray index = bytesOf(indexFile());
    EXPECT_EQ(readingInChild(), kExpected) << "a reading through the index";
    EXPECT_EQ(bytesOf(indexFile()), index) << "an index that agrees is not made again";
    EXPECT_EQ(bytesOf(userFile()), text) << "the text stays the user's, comments and all";

    // The listing gives every entry of the text, in its order.
    const std::string listed = inChild([] {
                                   // The reference is valid here because it is used up within the
                                   // child's own call; what leaves the child is a string.
                                   const std::vector<LexiconEntry>& user = Lexicon::current()->user();
                                   return std::to_string(user.size()) + " " + user[1].word.toStdString() +
                                          " " + user.back().pronunciation.toStdString();
                               }).value_or("");
    // Four more than kEntries: two entries for 猫, one for Read and one for 生ビール, so 12004. The
    // comment and the blank line do not count.
    EXPECT_EQ(listed, std::to_string(kEntries + 4) + " 語1 ナマビール");
}

// Where the index cannot go beside the text (here a folder holds its name),
// it goes to the user's cache folder and is read from there.
TEST_F(LexiconIndexTest, AnIndexThatCannotGoBesideTheTextIsKeptInTheCacheFolder)
{
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toUtf8());
    writeText(largeLexicon(QStringLiteral("ネコ")));
    // A folder with the index's own name blocks the place beside the text, which works whatever
    // rights the test runs with.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(indexFile())));
    EXPECT_EQ(readingInChild(), kExpected) << "the reading that makes the index";
    const QStringList cached = QDir(m_dir.path() + QStringLiteral("/cache/orvel")).entryList(QDir::Files);
    ASSERT_EQ(cached.size(), 1);
    const std::string cachedIndex =
        (m_dir.path() + QStringLiteral("/cache/orvel/") + cached[0]).toStdString();
    const QByteArray index = bytesOf(cachedIndex);
    // The bytes alone could not tell a kept index from one rebuilt alike. A new file put in its
    // place would show by its inode number.
    struct stat made {};
    ASSERT_EQ(::stat(cachedIndex.c_str(), &made), 0);
    EXPECT_EQ(readingInChild(), kExpected) << "a reading through the cached index";
    struct stat after {};
    ASSERT_EQ(::stat(cachedIndex.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, made.st_ino) << "an index that agrees is not made again";
    EXPECT_EQ(bytesOf(cachedIndex), index);
}

TEST_F(LexiconIndexTest, AnIndexIsMadeAnewWhenTheTextsStampChanges)
{
    writeText(largeLexicon(QStringLiteral("ネコ")));
    ASSERT_EQ(readingInChild(), kExpected);
    struct stat before {};
    ASSERT_EQ(::stat(userFile().c_str(), &before), 0);

    // The same size and the same modification time, changed in place: the change time tells.
    writeText(largeLexicon(QStringLiteral("ミケ")));
    // ネコ and ミケ both take 6 bytes in UTF-8, so the size stays equal, and this puts the old access
    // and modification times back. The change time cannot be set by a program and moves on with
    // the call.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, userFile().c_str(), times, 0), 0);
    std::string expected = kExpected;
    // Replaces the 6 bytes of ネコ at the start; the other lookups do not depend on that reading.
    expected.replace(0, 6, "ミケ");
    EXPECT_EQ(readingInChild(), expected);
    EXPECT_EQ(readingInChild(), expected) << "through the index made anew";

    // A text that became small again is read as text; the old index is not used.
    writeText("orvel-lexicon 1\n411\t1000\t猫\tタマ\n");
    // The first 6 bytes are enough, as the small text holds just 猫 and the lookups of the other
    // words give dashes.
    EXPECT_EQ(readingInChild().substr(0, 6), "タマ");
}

TEST_F(LexiconIndexTest, AnIndexThatDisagreesIsNeverUsed)
{
    writeText(largeLexicon(QStringLiteral("ネコ")));
    ASSERT_EQ(readingInChild(), kExpected);
    const QByteArray good = bytesOf(indexFile());
    // Each case damages the good index in another way. The first swaps the third byte from the end
    // and keeps the length, so the size alone would not give it away; the last is well formed but
    // carries a foreign stamp and no entries.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a byte changed in its body", good.left(good.size() - 3) + "x" + good.right(2)},
        {"cut short", good.left(good.size() / 2)},
        {"empty", QByteArray()},
        {"the index of another state of the text",
         QByteArray::fromStdString(LexiconIndexFile::build({1, 2, 3, 4, 5}, {}))},
    };
    for (const auto& c : cases) {
        std::ofstream(indexFile(), std::ios::binary | std::ios::trunc).write(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(readingInChild(), kExpected) << c.what;
        // Comparing with the first index also shows that building from an unchanged text gives the
        // same bytes again.
        EXPECT_EQ(bytesOf(indexFile()), good) << c.what << ": made anew";
    }
}

TEST_F(LexiconIndexTest, TwoProcessesMakingTheIndexAtOnceEachReadTheWordsAndLeaveOneWholeIndex)
{
    writeText(largeLexicon(QStringLiteral("ネコ")));
    constexpr int kProcesses = 4;
    pid_t children[kProcesses];
    for (int c = 0; c < kProcesses; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child must leave through _exit. Returning would let it go on with the loop and fork
        // further, and the destructor of m_dir would delete the folder the other processes are
        // using.
        if (children[c] == 0) {
            const std::string seen = lookups(*Lexicon::current());
            ::_exit(seen == kExpected ? 0 : 1);
        }
    }
    for (int c = 0; c < kProcesses; ++c) {
        int status = 0;
        // Waiting for the children one by one makes sure that the writers have ended before the
        // folder is listed.
        ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << c;
    }
    EXPECT_EQ(folder(), (std::vector<std::string>{"lexicon.txt", "lexicon.txt.index"}))
        << "no file of a writer is left behind";
    struct stat st {};
    ASSERT_EQ(::stat(userFile().c_str(), &st), 0);
    // The stamp is device, inode, size, modification time and change time, in this order, with
    // both times in nanoseconds. Opening with the text's present stamp proves that the index left
    // behind is whole and belongs to it.
    EXPECT_NE(LexiconIndexFile::open(
                  indexFile(), {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                                std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                                std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec}),
              nullptr);
}

// The index file's lookups against the same entries held in memory.
TEST(LexiconIndexFile, LooksUpAsTheEntriesInMemoryDo)
{
    // The entries are picked to collide: one word with two parts of speech, two spellings that
    // differ in case, and a full-width word that is later looked up in half width and in lower
    // case.
    const std::vector<LexiconEntry> user = {
        {kJa, QStringLiteral("生"), SPSNoun, QStringLiteral("ナマ")},
        {kJa, QStringLiteral("生"), SPSVerb, QStringLiteral("イキ")},
        {kEn, QStringLiteral("Read"), SPSVerb, QStringLiteral("r iy 1 d")},
        {kEn, QStringLiteral("read"), SPSModifier, QStringLiteral("r eh 1 d")},
        {kJa, QStringLiteral("ＰＣ"), SPSNoun, QStringLiteral("ピーシー")},
    };
    const std::vector<LexiconEntry> application = {
        {kJa, QStringLiteral("生"), SPSNoun, QStringLiteral("セー")},
        {kJa, QStringLiteral("生ビール"), SPSNoun, QStringLiteral("ナマビール")},
        {kJa, QStringLiteral("冷"), SPSNoun, QStringLiteral("レー")},
    };
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/index")).toStdString();
    const std::string bytes = LexiconIndexFile::build({7, 8, 9, 10, 11}, user);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    // Just the last of the five stamp numbers differs, 12 against 11, and that is enough for a
    // refusal.
    ASSERT_EQ(LexiconIndexFile::open(path, {7, 8, 9, 10, 12}), nullptr) << "made for another state";
    const auto index = LexiconIndexFile::open(path, {7, 8, 9, 10, 11});
    ASSERT_NE(index, nullptr);

    const LexiconSnapshot inMemory(user, application);
    // Both snapshots get the same application entries, so a difference in a lookup can come just
    // from how the user entries are held.
    const LexiconSnapshot indexed(index, application);
    EXPECT_EQ(indexed.user(), user);
    const QString text = QStringLiteral("冷えた生ビールとPCと生");
    for (int pos : {SPSUnknown, SPSNoun, SPSVerb, SPSModifier})
        for (const char16_t* word : {u"生", u"READ", u"read", u"PC", u"ｐｃ", u"生ビール", u"冷", u"無"})
            for (int langId : {kJa, kEn}) {
                const LexiconEntry* a = inMemory.find(langId, word, pos);
                const LexiconEntry* b = indexed.find(langId, word, pos);
                // A default entry stands for not found, so a miss on one side and a hit on the
                // other compare as different, and no null pointer is read.
                EXPECT_EQ(a ? *a : LexiconEntry(), b ? *b : LexiconEntry())
                    << QString::fromUtf16(word).toStdString() << " " << pos;
            }
    // Tries the 12 offsets of the text, also those where no word starts. At offset 3 the user's 生
    // and the application's 生ビール begin together, so the two sources compete for the longest match.
    for (qsizetype at = 0; at < text.size(); ++at) {
        const LexiconEntry *a = nullptr, *b = nullptr;
        EXPECT_EQ(inMemory.longestMatchAt(kJa, text, at, SPSVerb, &a),
                  indexed.longestMatchAt(kJa, text, at, SPSVerb, &b))
            << at;
        EXPECT_EQ(a ? *a : LexiconEntry(), b ? *b : LexiconEntry()) << at;
    }
}

} // namespace
