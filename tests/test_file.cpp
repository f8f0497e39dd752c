#include "base/CodePage.h"
#include "engine/File.h"
#include "settings/Ini.h"
#include "tests/support/Recorder.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class FileInTest : public ::testing::Test {
protected:
    std::string make(const std::string& name, const std::string& data)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    // Every line of a file, and the reader's state after the end.
    std::vector<std::string> readAll(const std::string& path)
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(reader.Open(path)) << presenter.dump();
        while (reader.ReadLine() && !reader.AtEnd)
            lines.emplace_back(reader.LineStart, reader.LineLength);
        return lines;
    }

    QTemporaryDir dir;
    RecordingPresenter presenter;
    CMsg msg{&presenter};
    CIni ini{&msg};
    CFileIn reader{&ini, &msg};
};

struct LinesCase {
    const char* name;
    std::string data;
    std::vector<std::string> lines;
    bool utf16;
};

class FileInLines : public FileInTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(FileInLines, DeliversLinesWithoutTheirEnds)
{
    const LinesCase& c = GetParam();
    EXPECT_EQ(readAll(make("t.txt", c.data)), c.lines);
    EXPECT_TRUE(reader.AtEnd);
    EXPECT_EQ(reader.LineCount, c.lines.size());
    EXPECT_EQ(reader.Utf16, c.utf16);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, FileInLines,
    ::testing::Values(
        LinesCase{"Empty", "", {}, false}, LinesCase{"OnlyByteOrderMark", "\xff\xfe", {}, true},
        LinesCase{"LastLineWithoutEnd", "abc\r\ndef", {"abc", "def"}, false},
        LinesCase{"LastLineWithEnd", "abc\r\ndef\r\n", {"abc", "def"}, false},
        LinesCase{"EmptyLines", "\r\n\r\nx\r\n", {"", "", "x"}, false},
        LinesCase{"LfOnlyIsOneLine", "a\nb\nc", {"a\nb\nc"}, false},
        LinesCase{"LoneCrStays", "a\rb\r\nc", {"a\rb", "c"}, false},
        LinesCase{"CrCrLf", "a\r\r\nb", {"a\r", "b"}, false},
        LinesCase{"ShiftJisBytes", "\x8d\x73\x96\xda\r\n\x82\xa0", {"\x8d\x73\x96\xda", "\x82\xa0"}, false},
        LinesCase{"Utf16",
                  "\xff\xfe"
                  "a\0b\0\r\0\n\0c\0"s,
                  {"a\0b\0"s, "c\0"s},
                  true},
        LinesCase{"Utf16UnalignedEnd",
                  "\xff\xfe"
                  "\x0d\x0d\x00\x0a\x00z"s,
                  {"\x0d"s, "z"s},
                  true},
        LinesCase{"Utf16CrOfCharacterRestartsSearch",
                  "\xff\xfe"
                  "\x0d\x01\r\0\n\0"s,
                  {"\x0d\x01"s},
                  true},
        LinesCase{"ByteOrderMarkOnlyAtStart", "ab\xff\xfe\r\n", {"ab\xff\xfe"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileInTest, LongLineGrowsTheBufferInBlocksAndArrivesWhole)
{
    const std::string longLine(10000, 'x');
    const std::vector<std::string> lines = readAll(make("long.txt", "a\r\n" + longLine + "\r\nb"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], longLine);
    EXPECT_EQ(lines[2], "b");
    EXPECT_EQ(reader.capacity(), 12288u);
    // The next file starts from one block again, in the grown storage.
    readAll(make("short.txt", "q"));
    EXPECT_EQ(reader.capacity(), 4096u);
}

TEST_F(FileInTest, LineEndSplitAcrossReadsIsFound)
{
    // Line ends at every offset around the 4096-byte read boundary.
    for (size_t first = 4090; first <= 4097; ++first) {
        for (bool utf16 : {false, true}) {
            const std::string end = utf16 ? "\r\0\n\0"s : "\r\n"s;
            std::string data = utf16 ? "\xff\xfe"s : ""s;
            data += std::string(first, 'a') + end + "bb" + end + "c";
            const std::vector<std::string> lines = readAll(make("split.txt", data));
            ASSERT_EQ(lines.size(), 3u) << first << " utf16=" << utf16;
            EXPECT_EQ(lines[0].size(), first);
            EXPECT_EQ(lines[1], "bb");
        }
    }
}

TEST_F(FileInTest, SecondOpenRestartsCountAndClearsUtf16)
{
    readAll(make("u.txt", "\xff\xfe"
                          "a\0"s));
    EXPECT_TRUE(reader.Utf16);
    ASSERT_TRUE(reader.Open(make("b.txt", "x\r\ny")));
    EXPECT_EQ(reader.LineCount, 0u);
    EXPECT_FALSE(reader.Utf16);
    EXPECT_EQ(reader.FileSize, 4u);
}

TEST_F(FileInTest, FileLockedByAnotherProgramGetsTheLockPrefix)
{
    const std::string path = make("locked.txt", "abc");
    const int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(reader.Open(path));
    EXPECT_TRUE(reader.AtEnd);
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    EXPECT_EQ(presenter.messages()[0].text,
              "［排他制御］ 他のプログラムが使用中のため\n" + path + " が開けません");
    ::close(other);
    EXPECT_TRUE(reader.Open(path));
}

TEST_F(FileInTest, MissingFileAndReadingWithoutAFileAreReported)
{
    const std::string path = dir.filePath("none.txt").toStdString();
    EXPECT_FALSE(reader.Open(path));
    EXPECT_FALSE(reader.ReadLine());
    ASSERT_EQ(presenter.messages().size(), 2u);
    EXPECT_EQ(presenter.messages()[0].text, path + " が開けません");
    EXPECT_EQ(presenter.messages()[1].text, path + " が読み込めません");
}

TEST_F(FileInTest, SizeOfATextOver4GiBIsKeptWhole)
{
    // A sparse file: 5 GiB long without taking the space.
    const std::string path = make("huge.txt", "");
    ASSERT_EQ(::truncate(path.c_str(), 5LL << 30), 0);
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.FileSize, 5ULL << 30);
}

TEST_F(FileInTest, CloseKeepsCountAndSize)
{
    readAll(make("c.txt", "a\r\nb\r\n"));
    reader.Close();
    EXPECT_EQ(reader.LineCount, 2u);
    EXPECT_EQ(reader.FileSize, 6u);
}

} // namespace
