// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CodePage.h"
#include "reading/File.h"
#include "settings/Ini.h"
#include "tests/support/EncodedTexts.h"
#include "tests/support/Recorder.h"

#include <QTemporaryDir>

#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Feeds small files and pipes with exactly chosen bytes to the line reader and checks the lines it
// hands out, its counters, the character set it names and the messages it reports. A test writes
// its data with make, and readAll opens the path and collects lines until the end, after which the
// test looks at the state left in the reader. Reader, settings and message object hang on one
// recording presenter, so an unexpected message shows up there. The table-driven fixtures add a
// case to this same setup, and the pipe tests use the reader's stop check to act while it waits
// for data.
class FileInTest : public ::testing::Test {
protected:
    // The same name may be used again within a test: the stream truncates the old file.
    std::string make(const std::string& name, const std::string& data)
    {
        // The stream is a temporary, closed at the end of its statement, so the bytes are in the
        // file before the path is returned.
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    // Every line of a file, and the reader's state after the end.
    std::vector<std::string> readAll(const std::string& path)
    {
        // The open is checked with EXPECT because ASSERT can only be used in functions that return
        // nothing.
        std::vector<std::string> lines;
        EXPECT_TRUE(reader.Open(path)) << presenter.dump();
        // ReadLine also returns true when it meets the end, with AtEnd set, so both have to be
        // asked: false ends the loop on a failure, AtEnd on a normal end. Lines are copied by
        // length because UTF-16 lines hold NUL bytes.
        while (reader.ReadLine() && !reader.AtEnd)
            lines.emplace_back(reader.LineStart, reader.LineLength);
        return lines;
    }

    QTemporaryDir dir;
    // Order matters from here on: each object takes the address of ones declared above it, and
    // members are built from top to bottom and destroyed from bottom to top.
    RecordingPresenter presenter;
    CMsg msg{&presenter};
    CIni ini{&msg};
    CFileIn reader{&ini, &msg};
};

// A file's whole content and what the reader should make of it.
struct LinesCase {
    const char* name;
    // A std::string rather than a C string, since UTF-16 data has NUL bytes inside.
    std::string data;
    std::vector<std::string> lines;
    bool utf16;
};

class FileInLines : public FileInTest, public ::testing::WithParamInterface<LinesCase> {};

// The end itself is no line: LineCount equals the number of lines delivered, so "abc\r\ndef\r\n"
// counts 2 and an empty file 0.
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
        LinesCase{"LfEndsALine", "a\nb\nc\n", {"a", "b", "c"}, false},
        LinesCase{"CrLfAndLfMixed", "a\r\n\nb\nc", {"a", "", "b", "c"}, false},
        LinesCase{"LoneCrStays", "a\rb\r\nc", {"a\rb", "c"}, false},
        LinesCase{"CrAfterLfStartsTheNextLine", "a\n\rb", {"a", "\rb"}, false},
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
        LinesCase{"Utf16Lf",
                  "\xff\xfe"
                  "a\0\n\0b\0\r\0\n\0\n\0c\0"s,
                  {"a\0"s, "b\0"s, ""s, "c\0"s},
                  true},
        LinesCase{"Utf16LoneCrStays",
                  "\xff\xfe"
                  "a\0\r\0b\0"s,
                  {"a\0\r\0b\0"s},
                  true},
        // U+010A holds a 0A byte that is no line end.
        LinesCase{"Utf16LfByteOfACharacter",
                  "\xff\xfe"
                  "\x0a\x01\n\0"s,
                  {"\x0a\x01"s},
                  true},
        // A big-endian text's lines come as a little-endian one's.
        LinesCase{"Utf16BigEndian",
                  "\xfe\xff"
                  "\0a\0b\0\r\0\n\0c"s,
                  {"a\0b\0"s, "c\0"s},
                  true},
        LinesCase{"Utf16BigEndianLf",
                  "\xfe\xff"
                  "\0a\0\n\0b\0\r\0\n\0\n\0c"s,
                  {"a\0"s, "b\0"s, ""s, "c\0"s},
                  true},
        LinesCase{"Utf16BigEndianOnlyByteOrderMark", "\xfe\xff", {}, true},
        // U+010A, 01 0A in the file, holds no line end either way round.
        LinesCase{"Utf16BigEndianLfByteOfACharacter",
                  "\xfe\xff"
                  "\x01\x0a\0\n\x0a\x01\0\n"s,
                  {"\x0a\x01"s, "\x01\x0a"s},
                  true},
        LinesCase{"ByteOrderMarkOnlyAtStart", "ab\xff\xfe\r\n", {"ab\xff\xfe"}, false},
        LinesCase{"BigEndianByteOrderMarkOnlyAtStart", "ab\xfe\xff\r\n", {"ab\xfe\xff"}, false},
        // A UTF-8 byte order mark belongs to no line, so a comment marker can begin the first.
        LinesCase{"Utf8ByteOrderMark", "\xef\xbb\xbf// note\nbody\n", {"// note", "body"}, false},
        LinesCase{"OnlyUtf8ByteOrderMark", "\xef\xbb\xbf", {}, false},
        LinesCase{"Utf8ByteOrderMarkOnlyAtStart",
                  "a\r\n\xef\xbb\xbf"
                  "b",
                  {"a", "\xef\xbb\xbf"
                        "b"},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The file has 3 + 10000 + 2 + 1 = 10006 bytes, which takes three blocks of 4096, hence the
// capacity of 12288.
TEST_F(FileInTest, LongLineGrowsTheBufferInBlocksAndArrivesWhole)
{
    // The limit counts in units of 1024 bytes: 16 gives 16384, enough for the line of 10000.
    ini.MAX_IN_SIZE = 16; // a line over the limit is not read whole
    const std::string longLine(10000, 'x');
    const std::vector<std::string> lines = readAll(make("long.txt", "a\r\n" + longLine + "\r\nb"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], longLine);
    EXPECT_EQ(lines[2], "b");
    EXPECT_EQ(reader.capacity(), 12288u);
    // The next file starts from one block again, in the grown storage.
    readAll(make("short.txt", "q"));
    // Capacity tells what the reader uses for the current file, not the largest amount it ever
    // had.
    EXPECT_EQ(reader.capacity(), 4096u);
}

TEST_F(FileInTest, LineEndSplitAcrossReadsIsFound)
{
    // Line ends at every offset around the 4096-byte read boundary.
    for (size_t first = 4090; first <= 4097; ++first) {
        for (const std::string& end : {"\r\n"s, "\n"s, "\r\0\n\0"s, "\n\0"s, "\0\r\0\n"s, "\0\n"s}) {
            const bool bigEndian = end[0] == '\0';
            const bool utf16 = end.size() == 4 || end == "\n\0"s || bigEndian;
            // A big-endian line end is one only where a character begins.
            if (bigEndian && first % 2)
                continue;
            std::string data = bigEndian ? "\xfe\xff"s : utf16 ? "\xff\xfe"s : ""s;
            data += std::string(first, 'a') + end + "bb" + end + "c";
            const std::vector<std::string> lines = readAll(make("split.txt", data));
            ASSERT_EQ(lines.size(), 3u) << first << " end of " << end.size() << " bytes, utf16=" << utf16;
            EXPECT_EQ(lines[0].size(), first);
            EXPECT_EQ(lines[1], "bb");
        }
    }
}

// In the first case (1+1) + (1+2) + (1+0) gives the 6 bytes of the file; a last line without an
// end has length 0. In the UTF-16 case the lines give 4 + 6 + 2 = 12 of 14 bytes, as the byte
// order mark belongs to no line.
TEST_F(FileInTest, LineEndLengthIsWhatTheFileHolds)
{
    // Bytes consumed add up to the file size from these, line by line.
    for (const auto& [data, expected] : std::vector<std::pair<std::string, std::vector<size_t>>>{
             {"a\nb\r\nc", {1, 2, 0}},
             {"\xff\xfe"
              "a\0\n\0b\0\r\0\n\0c\0"s,
              {2, 4, 0}},
         }) {
        ASSERT_TRUE(reader.Open(make("ends.txt", data)));
        std::vector<size_t> ends;
        while (reader.ReadLine() && !reader.AtEnd)
            ends.push_back(reader.LineEndLength);
        EXPECT_EQ(ends, expected);
    }
}

// A first line at, just over or far over the reader's size limit.
struct CutCase {
    const char* name;
    // In units of 1024 bytes, as the setting itself.
    int maxInSize;
    std::string data;
    size_t length; // of the first line; 0: cut over the limit
};

class FileInCut : public FileInTest, public ::testing::WithParamInterface<CutCase> {};

// A line over the limit is still delivered and counted, without a message. The caller can
// recognise it by a LineLength above the limit.
TEST_P(FileInCut, LineOverTheLimitStopsTheReadWithBoundedMemory)
{
    const CutCase& c = GetParam();
    ini.MAX_IN_SIZE = c.maxInSize;
    // 4 gives 4096 bytes, and 0 gives a limit of no bytes at all.
    const std::uint64_t limit = std::uint32_t(c.maxInSize) * 1024u;
    // 64 MB more of line, sparse after a first block of text (a NUL byte there
    // would make it no text): without a stop the whole of it would be read.
    const std::string path = make("cut.txt", c.length ? c.data : c.data + std::string(4096, 'x'));
    if (c.length == 0) {
        // Extending a file this way fills it with zeros that take no disk space, and zeros hold no
        // line end, so the first line runs on to the end of the file.
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.data.size()) + (64 << 20)), 0);
    }
    ASSERT_TRUE(reader.Open(path));
    ASSERT_TRUE(reader.ReadLine());
    ASSERT_FALSE(reader.AtEnd);
    EXPECT_EQ(reader.LineCount, 1u);
    if (c.length) {
        EXPECT_EQ(reader.LineLength, c.length);
    } else {
        EXPECT_GT(reader.LineLength, limit);
        // The reader may go past the limit by two blocks of 4096 at most: 12288 bytes for a limit
        // of 4096, and 8192 for a limit of 0.
        EXPECT_LE(reader.capacity(), limit + 8192);
    }
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// Neither the line end nor the byte order mark counts towards the limit. One byte over it does not
// cut a line either: 4097 bytes arrive whole, so the limit decides when to stop reading on and is
// no exact length to cut at.
INSTANTIATE_TEST_SUITE_P(
    Table, FileInCut,
    ::testing::Values(CutCase{"ExactlyTheLimitWithCrLf", 4, std::string(4096, 'x') + "\r\nz", 4096},
                      CutCase{"ExactlyTheLimitWithLf", 4, std::string(4096, 'x') + "\nz", 4096},
                      CutCase{"Utf16ExactlyTheLimit", 4, "\xff\xfe" + std::string(4096, 'x') + "\r\0\n\0"s,
                              4096},
                      CutCase{"OneOverTheLimitArrivesWhole", 4, std::string(4097, 'x') + "\r\n", 4097},
                      CutCase{"HugeLine", 4, "x", 0}, CutCase{"HugeUtf16Line", 4, "\xff\xfe", 0},
                      CutCase{"HugeLineWithTheLimitZero", 0, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A named pipe that nobody has opened for writing yet is waited for, as a
// reader that opens it blocking would; the open itself does not wait, and a
// stop request ends the wait.
TEST_F(FileInTest, PipeWithoutAWriterYetIsWaitedForUntilOneWritesOrAStopIsAsked)
{
    const std::string fifo = dir.filePath("in.fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int checks = 0;
    reader.setStopCheck([&] {
        // The writer comes during the wait, writes and goes.
        if (++checks == 2) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_GE(writer, 0);
            EXPECT_EQ(::write(writer, "late\n", 5), 5);
            ::close(writer);
        }
        return false;
    });
    EXPECT_EQ(readAll(fifo), std::vector<std::string>{"late"});
    EXPECT_GE(checks, 2);

    // No writer ever: the text ends where the stop was asked for.
    checks = 0;
    reader.setStopCheck([&] { return ++checks == 3; });
    ASSERT_TRUE(reader.Open(fifo));
    EXPECT_TRUE(reader.ReadLine());
    EXPECT_TRUE(reader.AtEnd);
    EXPECT_EQ(reader.LineCount, 0u);
    EXPECT_EQ(checks, 3);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// Pieces of odd sizes leave a character's first byte waiting for its second.
TEST_F(FileInTest, BigEndianTextFromAPipeInOddPiecesIsTurnedAroundWhole)
{
    const std::string fifo = dir.filePath("be.fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = "\xfe\xff"
                             "\0a\0b\0\n\0c\x01\x0a\0\r\0\n\0e"s;
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::size_t sent = 3;
    ASSERT_EQ(::write(writer, text.data(), sent), 3);
    reader.setStopCheck([&] {
        if (writer >= 0) {
            const std::size_t piece = std::min<std::size_t>(3, text.size() - sent);
            EXPECT_EQ(::write(writer, text.data() + sent, piece), ssize_t(piece));
            sent += piece;
            if (sent == text.size()) {
                ::close(writer);
                writer = -1;
            }
        }
        return false;
    });
    EXPECT_EQ(readAll(fifo), (std::vector<std::string>{"a\0b\0"s, "c\0\x0a\x01"s, "e\0"s}));
    EXPECT_TRUE(reader.BigEndian);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// Two ways for a wait to end: the writer sends more and closes, or the stop check returns true. In
// the first, "ab" and the later "c" have to be joined into one line across the wait.
TEST_F(FileInTest, PipeIsWaitedForUntilItSaysMoreOrAStopIsAsked)
{
    const std::string fifo = dir.filePath("in.fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The test holds the writing end; the reader's check during a wait sends the rest.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    // Opened for reading and writing, a pipe needs no partner on Linux, so the open returns at
    // once and the bytes wait in the pipe for the reader.
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "ab", 2), 2);
    int checks = 0;
    reader.setStopCheck([&] {
        // Only the first check writes and closes; a later one would use a descriptor that is no
        // longer open.
        if (++checks == 1) {
            EXPECT_EQ(::write(writer, "c\nd", 3), 3);
            ::close(writer);
        }
        return false;
    });
    EXPECT_EQ(readAll(fifo), (std::vector<std::string>{"abc", "d"}));
    // How many checks follow the first depends on timing, so only a lower bound is tested.
    EXPECT_GE(checks, 1);

    // Silence, until the check asks to stop: the text ends there.
    writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "one\ntw", 6), 6);
    checks = 0;
    // The writer stays open this time, so no end of file can come and only the second check ends
    // the wait.
    reader.setStopCheck([&] { return ++checks == 2; });
    // The unfinished "tw" is not handed out as a line.
    EXPECT_EQ(readAll(fifo), std::vector<std::string>{"one"});
    EXPECT_TRUE(reader.AtEnd);
    // Once the check has asked to stop, it is not called again.
    EXPECT_EQ(checks, 2);
    ::close(writer);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// No line of the second file is read: Open alone has to reset the count and the UTF-16 flag and to
// set the new size of 4 bytes.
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

// Stops two bytes before kLegacyFirstLine, so that the cases below can put their own CR LF behind
// the text.
const std::string kSjisLine = EncodedTexts::kSjis.substr(0, EncodedTexts::kLegacyFirstLine - 2);

// Lines of ASCII, size bytes in all, none longer than the reader takes whole.
std::string asciiLines(size_t size)
{
    // For 65535 this gives 63 lines of 1024 bytes and 1023 times "y", so text put behind it has
    // its first byte as the last of the 64 KB. For 65536 it gives 64 full lines and no rest, so
    // such text starts just past them.
    std::string lines;
    while (lines.size() + 1024 <= size)
        lines += std::string(1022, 'x') + "\r\n";
    return lines + std::string(size - lines.size(), 'y');
}

// A text and the name of the character set the reader should settle on; an empty name stands for
// the one of the locale.
struct EncodingCase {
    const char* name;
    std::string data;
    const char* encoding; // what the reader takes the text to be in, under a UTF-8 locale
};

class FileInEncoding : public FileInTest, public ::testing::WithParamInterface<EncodingCase> {};

// The reader only names the character set: it hands out the file's bytes as they are.
TEST_P(FileInEncoding, IsDecidedOnTheFirst64KBForTheWholeFile)
{
    const EncodingCase& c = GetParam();
    // The lines are joined again with CR LF, so a case must use CR LF throughout, its last line
    // included, to compare equal.
    std::string all;
    for (const std::string& line : readAll(make("e.txt", c.data)))
        all += line + "\r\n";
    EXPECT_EQ(all, c.data);
    EXPECT_EQ(reader.Encoding, c.encoding);
    // A NUL byte past the first block does not make the file no text.
    EXPECT_FALSE(reader.NotText);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// In the case after the first block, 4094 + 2 ASCII bytes fill that block, so the decision has to
// come from what follows it. In the NUL case the zero byte is at offset 4097, the second byte of
// the second block.
INSTANTIATE_TEST_SUITE_P(
    Table, FileInEncoding,
    ::testing::Values(EncodingCase{"Utf8", "今日は\r\n良い天気\r\n", ""},
                      EncodingCase{"ShiftJis", "abc\r\n" + kSjisLine + "\r\n", "CP932"},
                      // The first block of 4096 bytes ends between the two bytes of a character.
                      EncodingCase{"ShiftJisCutByTheFirstBlock", std::string(4095, 'x') + kSjisLine + "\r\n",
                                   "CP932"},
                      EncodingCase{"ShiftJisAfterTheFirstBlock",
                                   std::string(4094, 'x') + "\r\n" + kSjisLine + "\r\n", "CP932"},
                      EncodingCase{"ShiftJisCutByThe64KB", asciiLines(65535) + kSjisLine + "\r\n", "CP932"},
                      // What lies past the first 64 KB does not change the decision.
                      EncodingCase{"ShiftJisPastThe64KB", asciiLines(65536) + kSjisLine + "\r\n", ""},
                      EncodingCase{"EucJpKanaOnly", EncodedTexts::kKanaEuc, "EUC-JP"},
                      EncodingCase{"NulAfterTheFirstBlock", std::string(4094, 'x') + "\r\na\0b\r\n"s, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal comes from ReadLine, not from Open, and not even the part before the NUL is
// delivered. A second ReadLine fails again but adds no message.
TEST_F(FileInTest, NulByteInTheFirstBlockIsNoTextAndIsRefusedOnce)
{
    const std::string path = make("binary.txt", "ab\0cd\r\nef\r\n"s);
    ASSERT_TRUE(reader.Open(path));
    EXPECT_FALSE(reader.ReadLine());
    EXPECT_FALSE(reader.ReadLine());
    EXPECT_TRUE(reader.NotText);
    EXPECT_EQ(reader.LineCount, 0u);
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    EXPECT_EQ(presenter.messages()[0].text, path + " はNULバイトを含むため、テキストとして読めません");

    // The next file starts afresh.
    readAll(make("sjis.txt", kSjisLine));
    EXPECT_EQ(reader.Encoding, "CP932");
    // Only opened, not read: Open has to clear both the refusal and the character set left by the
    // file before.
    ASSERT_TRUE(reader.Open(make("plain.txt", "x")));
    EXPECT_FALSE(reader.NotText);
    EXPECT_EQ(reader.Encoding, "");
}

// A text that starts with the UTF-8 mark, read under a given locale.
struct ByteOrderMarkCase {
    const char* name;
    const char* locale;
    std::string data;
    std::string firstLine;
    const char* encoding;
};

// The character set of the locale is shared by the whole process, so it has to be put back for the
// tests that run later.
class FileInUtf8ByteOrderMark : public FileInTest, public ::testing::WithParamInterface<ByteOrderMarkCase> {
protected:
    // Runs after a failed ASSERT as well, which a reset at the end of the test body would not.
    void TearDown() override { CodePage::set("UTF-8"); }
};

TEST_P(FileInUtf8ByteOrderMark, IsPassedOverWhenTheTextIsReadAsUtf8)
{
    const ByteOrderMarkCase& c = GetParam();
    // Set before the file is opened, as the reader judges a text against the current locale.
    ASSERT_TRUE(CodePage::set(c.locale));
    const std::vector<std::string> lines = readAll(make("bom.txt", c.data));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_EQ(reader.Encoding, c.encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileInUtf8ByteOrderMark,
    ::testing::Values(ByteOrderMarkCase{"OnUtf8", "UTF-8", "\xef\xbb\xbf# a\r\n", "# a", ""},
                      // The mark says the text is UTF-8.
                      ByteOrderMarkCase{"OnShiftJis", "CP932", "\xef\xbb\xbf# a\r\n", "# a", "UTF-8"},
                      // Read in Shift-JIS, the three bytes are text.
                      ByteOrderMarkCase{"BeforeShiftJisOnShiftJis", "CP932", "\xef\xbb\xbf" + kSjisLine,
                                        "\xef\xbb\xbf" + kSjisLine, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe cannot be read twice: its first block is all there is to judge on.
TEST_F(FileInTest, PipeIsJudgedOnItsFirstBlock)
{
    // The same kind of content in a regular file is found to be CP932, in the case
    // ShiftJisAfterTheFirstBlock. Here the first 4096 bytes are plain ASCII, so the name stays
    // empty, and the later bytes still arrive unchanged.
    const std::string fifo = dir.filePath("in.fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string data = std::string(4094, 'x') + "\r\n" + kSjisLine + "\r\n";
    // Written in one go before anyone reads, so the data has to fit into the pipe's own buffer or
    // this would block.
    ASSERT_EQ(::write(writer, data.data(), data.size()), ssize_t(data.size()));
    // All is said once the reader waits for more.
    bool closed = false;
    reader.setStopCheck([&] {
        // The exchange lets the close happen once only, however often the check is called; closing
        // again could hit an unrelated descriptor with the same number.
        if (!std::exchange(closed, true))
            ::close(writer);
        return false;
    });
    EXPECT_EQ(readAll(fifo), (std::vector<std::string>{std::string(4094, 'x'), kSjisLine}));
    EXPECT_EQ(reader.Encoding, "");
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// A lock of this kind belongs to the open file and not to the process, so a second descriptor in
// the test can play the other program.
TEST_F(FileInTest, FileLockedByAnotherProgramGetsTheLockPrefix)
{
    const std::string path = make("locked.txt", "abc");
    const int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(reader.Open(path));
    // A failed open leaves the reader at its end.
    EXPECT_TRUE(reader.AtEnd);
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    EXPECT_EQ(presenter.messages()[0].text,
              "［排他制御］ 他のプログラムが使用中のため\n" + path + " が開けません");
    ::close(other);
    // Closing the other descriptor has dropped its lock, so the same reader can now open the file.
    EXPECT_TRUE(reader.Open(path));
}

// The failed open keeps the path, which the message of the following ReadLine names.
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
    // Cut to 32 bits, 5 GiB would come out as 1 GiB, so a size field that is too narrow shows up
    // here.
    ASSERT_EQ(::truncate(path.c_str(), 5LL << 30), 0);
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.FileSize, 5ULL << 30);
}

// Callers may ask for the two lines and the 3 + 3 bytes after the file is closed.
TEST_F(FileInTest, CloseKeepsCountAndSize)
{
    readAll(make("c.txt", "a\r\nb\r\n"));
    reader.Close();
    EXPECT_EQ(reader.LineCount, 2u);
    EXPECT_EQ(reader.FileSize, 6u);
}

} // namespace
