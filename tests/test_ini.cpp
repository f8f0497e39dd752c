// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CodePage.h"
#include "settings/Ini.h"
#include "settings/IniPaths.h"
#include "tests/support/InChild.h"
#include "tests/support/Recorder.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keys of a section, in file order.
std::vector<std::string> keysOf(const std::string& data, const std::string& section)
{
    // Names are compared exactly, case included, unlike in CIni: [voice] doesn't count as [Voice].
    // Repeated keys are listed each time they occur.
    std::vector<std::string> keys;
    std::istringstream in(data);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // getline stops at the LF and leaves the CR, which would keep a header from matching its
        // section name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Any other header ends the section, and a second one of the same name would resume
            // it.
            inside = line == "[" + section + "]";
            continue;
        }
        const size_t eq = line.find('=');
        if (inside && eq != std::string::npos)
            keys.push_back(line.substr(0, eq));
    }
    return keys;
}

// Gives each test a folder of its own, a path in it where no file exists yet, and a reporter that
// records messages instead of showing them. Tests build their CIni records on msg and read back
// what was reported through presenter.
class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("Orvel.ini").toStdString();
    }
    // The code page is set for the whole process, so a test that switches it to CP932 would
    // otherwise change the tests after it.
    void TearDown() override { CodePage::set("UTF-8"); }

    QTemporaryDir dir;
    std::string path;
    RecordingPresenter presenter;
    // Declared after presenter because it keeps a pointer to it: built later, destroyed earlier.
    CMsg msg{&presenter};
};

TEST_F(IniTest, FreshRecordHasTheDefaults)
{
    CIni ini(&msg);
    // The numbered accessors are checked for all four voices, so one slot left out of the defaults
    // can't hide.
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(ini.volumeOf(c), 100);
        EXPECT_EQ(ini.rateOf(c), 0);
        EXPECT_EQ(ini.voiceOf(c), "");
        EXPECT_EQ(ini.audioOutOf(c), "");
        EXPECT_EQ(ini.audioFormatOf(c), "");
    }
    EXPECT_EQ(ini.LINENO_SUF, "行目");
    EXPECT_EQ(ini.IN_TEXT, "");
    EXPECT_EQ(ini.LINENO_SLNCE, 50);
    EXPECT_EQ(ini.MAX_IN_SIZE, 4);
    EXPECT_EQ(ini.COMMENT_TYPE, 0);
    EXPECT_EQ(ini.LINENO_PITCH, 0);
    EXPECT_EQ(ini.EOF_PITCH, 0);
    EXPECT_EQ(ini.InputBlockKB, 4);
    EXPECT_EQ(ini.IN_CMNT_LEN, 0);
    for (auto flag : {ini.COMMENT, ini.WAV_OUT, ini.LINENO, ini.EOFMSG, ini.XML1, ini.XML2, ini.PRESIST_XML1,
                      ini.PRESIST_XML2, ini.PUNC_CHAR1, ini.PUNC_CHAR2, ini.ENG_LEXICON})
        EXPECT_EQ(flag, 0);
    // Filled in by the constructor, before any file is read.
    EXPECT_GT(ini.OsMajorVersion, 0u);
}

// One key in one section, with the number the record must hold after reading it.
struct ReadCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value; // nullptr: key missing
    int expected;
};

// Maps the key of a case to the field it fills. A case with a key not listed here fails by name
// instead of comparing against a made-up value, so new keys need a branch here.
int fieldValue(CIni& ini, const std::string& key)
{
    if (key == "VOLUME2")
        return ini.VOLUME2;
    if (key == "RATE3")
        return ini.RATE3;
    if (key == "COMMENT_TYPE")
        return ini.COMMENT_TYPE;
    if (key == "LINENO_SLNCE")
        return ini.LINENO_SLNCE;
    if (key == "LINENO_PITCH")
        return ini.LINENO_PITCH;
    if (key == "EOF_PITCH")
        return ini.EOF_PITCH;
    if (key == "MAX_IN_SIZE")
        return ini.MAX_IN_SIZE;
    if (key == "COMMENT")
        return ini.COMMENT;
    if (key == "ENG_LEXICON")
        return ini.ENG_LEXICON;
    ADD_FAILURE() << "unknown key " << key;
    return 0;
}

class IniReadValue : public IniTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadValue, IsBroughtIntoRange)
{
    const ReadCase& c = GetParam();
    // The section header is written even when the key is missing, so those cases test a missing
    // key and not a missing section.
    std::string data = std::string("[") + c.section + "]\r\n";
    if (c.value)
        data += std::string(c.key) + "=" + c.value + "\r\n";
    writeFile(path, data);
    CIni ini(&msg);
    ini.VOLUME2 = 7; // a previous value must not survive a missing key
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(fieldValue(ini, c.key), c.expected);
    // Bad values are put right silently; the user sees no message.
    EXPECT_TRUE(presenter.messages().empty());
}

// Numbers outside a range move to its nearest end, so 150 becomes 100, while text that isn't
// wholly a number gives the default, so 50x becomes 100 as well. COMMENT_TYPE differs: 3 falls
// back to 0, not to 2. 0xFFFFFFFF is taken as a 32-bit pattern and becomes -1, but 99999999999
// doesn't fit and gives the default 4. Flags know just ON, in any case; 1 and yes count as off.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadValue,
    ::testing::Values(ReadCase{"VolumeAbove", "Voice", "VOLUME2", "150", 100},
                      ReadCase{"VolumeBelow", "Voice", "VOLUME2", "-5", 0},
                      ReadCase{"VolumeText", "Voice", "VOLUME2", "abc", 100},
                      ReadCase{"VolumeMissing", "Voice", "VOLUME2", nullptr, 100},
                      ReadCase{"VolumeTrailingJunk", "Voice", "VOLUME2", "50x", 100},
                      ReadCase{"VolumeBlanksAndQuotes", "Voice", "VOLUME2", "  \"42\"  ", 42},
                      ReadCase{"RateHex", "Voice", "RATE3", "0x5", 5},
                      ReadCase{"RateDollarHex", "Voice", "RATE3", "$A", 10},
                      ReadCase{"RateHexClamped", "Voice", "RATE3", "0X1F", 10},
                      ReadCase{"RateNegative", "Voice", "RATE3", "-11", -10},
                      ReadCase{"CommentTypeOutside", "File", "COMMENT_TYPE", "3", 0},
                      ReadCase{"CommentTypeNegative", "File", "COMMENT_TYPE", "-1", 0},
                      ReadCase{"CommentTypeTwo", "File", "COMMENT_TYPE", "2", 2},
                      ReadCase{"SilenceNoUpperBound", "File", "LINENO_SLNCE", "100000", 100000},
                      ReadCase{"SilenceNegative", "File", "LINENO_SLNCE", "-3", 0},
                      ReadCase{"SilenceMissing", "File", "LINENO_SLNCE", nullptr, 50},
                      ReadCase{"PitchClamped", "File", "LINENO_PITCH", "11", 10},
                      ReadCase{"EofPitchClamped", "File", "EOF_PITCH", "-99", -10},
                      ReadCase{"MaxInSizeZero", "File", "MAX_IN_SIZE", "0", 0},
                      ReadCase{"MaxInSizeMinusOne", "File", "MAX_IN_SIZE", "-1", -1},
                      ReadCase{"MaxInSizeHexAllOnes", "File", "MAX_IN_SIZE", "0xFFFFFFFF", -1},
                      ReadCase{"MaxInSizeOverflow", "File", "MAX_IN_SIZE", "99999999999", 4},
                      ReadCase{"FlagLowerCase", "File", "COMMENT", "on", 1},
                      ReadCase{"FlagMixedCase", "File", "COMMENT", " oN ", 1},
                      ReadCase{"FlagOne", "File", "COMMENT", "1", 0},
                      ReadCase{"FlagYes", "File", "COMMENT", "yes", 0},
                      ReadCase{"FlagMissing", "File", "COMMENT", nullptr, 0},
                      ReadCase{"EngLexiconRead", "Voice", "ENG_LEXICON", "ON", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniTest, EmptyStringValueDiffersFromMissingKey)
{
    // A key with nothing after the equals sign is a choice of the user and yields an empty string,
    // not the default.
    writeFile(path, "[File]\r\nLINENO_SUF=\r\n");
    CIni ini(&msg);
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(ini.LINENO_SUF, "");

    writeFile(path, "[File]\r\nLINENO_PRE=第\r\n");
    // The same record is read again and still holds the empty suffix, so the default must be put
    // back actively for the missing key.
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(ini.LINENO_SUF, "行目");
    EXPECT_EQ(ini.LINENO_PRE, "第");
}

TEST_F(IniTest, NamesMatchWithoutCaseAndUnixLineEndsAreRead)
{
    // One file covers several liberties at once: other case in section and key names, blanks
    // around the equals sign, single quotes around a value, bare LF line ends. The blank inside
    // the path has to stay.
    writeFile(path, "[voice]\nvoice1 = 'Japanese'\nVolume1=  30\n[FILE]\nin_text=C:\\a b.txt\n");
    CIni ini(&msg);
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(ini.VOICE1, "Japanese");
    EXPECT_EQ(ini.VOLUME1, 30);
    EXPECT_EQ(ini.IN_TEXT, "C:\\a b.txt");
}

TEST_F(IniTest, LongValuesAreCutAt2047Bytes)
{
    writeFile(path, "[File]\r\nIN_TEXT=" + std::string(3000, 'x') + "\r\n");
    CIni ini(&msg);
    ASSERT_TRUE(ini.ReadIni(path));
    // The cut is silent: reading still succeeds and the first 2047 bytes are kept.
    EXPECT_EQ(ini.IN_TEXT.size(), 2047u);
}

TEST_F(IniTest, OnlyAVoiceSectionLeavesFileKeysAtDefaults)
{
    writeFile(path, "[Voice]\r\nVOLUME1=10\r\n");
    CIni ini(&msg);
    // Stale values in the record show whether a section that is missing altogether still resets
    // its keys.
    ini.IN_TEXT = "old.txt";
    ini.LINENO_SLNCE = 7;
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(ini.IN_TEXT, "");
    EXPECT_EQ(ini.LINENO_SLNCE, 50);
    EXPECT_EQ(ini.VOLUME1, 10);
}

TEST_F(IniTest, MissingFileYieldsDefaultsAndSucceeds)
{
    CIni ini(&msg);
    ini.VOLUME1 = 3;
    // A missing file is the normal state of a first start, so it counts as success, unlike a file
    // that exists but can't be read.
    EXPECT_TRUE(ini.ReadIni(path + ".none"));
    EXPECT_EQ(ini.VOLUME1, 100);
    EXPECT_TRUE(presenter.messages().empty());
}

// The length is given apart from the expected bytes because the record stores it in a field of its
// own.
struct MarkerCase {
    const char* name;
    const char* value; // UTF-8, converted to the code page
    const char* codePage;
    const char* expected; // bytes in the code page
    int length;
};

class IniCommentMarker : public IniTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(IniCommentMarker, KeepsAtMostThreeBytes)
{
    const MarkerCase& c = GetParam();
    // The code page has to be set before the file is written, since fromUtf8 converts into the
    // current one, and it must still be in force when the file is read.
    ASSERT_TRUE(CodePage::set(c.codePage));
    writeFile(path, "[File]\r\nIN_CMNT=" + CodePage::fromUtf8(c.value) + "\r\n");
    CIni ini(&msg);
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(ini.IN_CMNT_LEN, c.length);
    EXPECT_EQ(ini.commentMarker(), std::string(c.expected));
}

// The limit counts bytes, not characters. In UTF-8 the first sign of the pair fills all three, so
// the second vanishes. In CP932 each sign takes two, so the cut leaves the first sign and the lead
// byte 92 of the second. The word NONE, in any case, means no marker at all.
INSTANTIATE_TEST_SUITE_P(
    Markers, IniCommentMarker,
    ::testing::Values(MarkerCase{"FiveAscii", "#####", "UTF-8", "###", 3},
                      MarkerCase{"FourSemicolons", ";;;;", "UTF-8", ";;;", 3},
                      MarkerCase{"OneByte", "'", "UTF-8", "'", 1},
                      MarkerCase{"NoneAnyCase", "nOnE", "UTF-8", "", 0},
                      MarkerCase{"Empty", "", "UTF-8", "", 0},
                      MarkerCase{"Utf8OneKanji", "注", "UTF-8", "\xe6\xb3\xa8", 3},
                      MarkerCase{"Utf8CutsSecondCharacter", "※注", "UTF-8", "\xe2\x80\xbb", 3},
                      MarkerCase{"Cp932TwoDoubleByte", "※注", "CP932", "\x81\xa6\x92", 3},
                      MarkerCase{"Cp932OneDoubleByte", "※", "CP932", "\x81\xa6", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniTest, ShorterMarkerReplacesLongerOneByLength)
{
    CIni ini(&msg);
    ini.setCommentMarker("###");
    // The shorter marker follows a longer one on purpose: if the length weren't updated too, the
    // rest of the old marker would show behind the new one.
    ini.setCommentMarker("'");
    EXPECT_EQ(ini.IN_CMNT_LEN, 1);
    EXPECT_EQ(ini.commentMarker(), "'");
    ASSERT_TRUE(ini.WriteIni(path));
    EXPECT_NE(readFile(path).find("IN_CMNT='\r\n"), std::string::npos);
}

TEST_F(IniTest, FreshRecordWritesAllKeysInOrderWithCrLf)
{
    CIni ini(&msg);
    // No file exists yet, so the whole text comes from the record and shows the writer's own
    // order.
    ASSERT_TRUE(ini.WriteIni(path));
    const std::string data = readFile(path);
    const std::vector<std::string> file = keysOf(data, "File");
    const std::vector<std::string> voice = keysOf(data, "Voice");
    const std::vector<std::string> expectedFile = {
        "MAX_IN_SIZE",  "IN_TEXT",      "OUT_WAV",   "LINENO_PRE",  "LINENO_SUF", "EOF_MESSAGE",
        "COMMENT",      "COMMENT_TYPE", "IN_CMNT",   "WAV_OUT",     "LINENO",     "EOFMSG",
        "LINENO_PITCH", "LINENO_SLNCE", "EOF_PITCH", "OUT_QUALITY", "SUBTITLES"};
    EXPECT_EQ(file, expectedFile);
    // The four VOICE keys come first, which puts AUDIO_OUT1 at index 4.
    ASSERT_EQ(voice.size(), 26u);
    EXPECT_EQ(voice.front(), "VOICE1");
    EXPECT_EQ(voice[4], "AUDIO_OUT1");
    EXPECT_EQ(voice.back(), "PUNC_CHAR2");
    // Each line is searched with its CR LF, so a value with something extra at its end would not
    // match.
    for (const char* line :
         {"LINENO_SUF=行目\r\n", "LINENO_SLNCE=50\r\n", "MAX_IN_SIZE=4\r\n", "VOLUME3=100\r\n", "RATE4=0\r\n",
          "COMMENT=OFF\r\n", "PUNC_CHAR2=OFF\r\n", "IN_CMNT=\r\n"})
        EXPECT_NE(data.find(line), std::string::npos) << line;
    // ENG_LEXICON is read but not added to a new file; a user who wants it has to write it in.
    EXPECT_EQ(data.find("ENG_LEXICON"), std::string::npos);
    // Looks at each LF, because one bare line end among many correct ones would slip past the
    // searches above.
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n') {
            ASSERT_TRUE(i > 0 && data[i - 1] == '\r') << "bare LF at " << i;
        }
    }
}

// Aozora Bunko's signs are read as such unless the file says OFF.
TEST_F(IniTest, AozoraIsOnUnlessTheFileSaysOff)
{
    // An empty file and a lower-case on both give 1, so the default here is the opposite of the
    // other flags.
    for (const auto& [data, expected] : {std::pair{"", 1}, std::pair{"[Text]\r\nAOZORA=OFF\r\n", 0},
                                         std::pair{"[Text]\r\nAOZORA=on\r\n", 1}}) {
        writeFile(path, data);
        CIni ini(&msg);
        ASSERT_TRUE(ini.ReadIni(path));
        EXPECT_EQ(ini.AOZORA, expected) << data;
    }
    CIni ini(&msg);
    ini.AOZORA = 0;
    ASSERT_TRUE(ini.WriteIni(path));
    // The last file of the loop is still at this path with the key on, so this write has to change
    // the existing line under its own section.
    EXPECT_NE(readFile(path).find("[Text]\r\nAOZORA=OFF\r\n"), std::string::npos) << readFile(path);
}

TEST_F(IniTest, WriteKeepsUnknownLinesAndEngLexicon)
{
    // The file mixes lines the record knows with ones it doesn't: a comment before any section, a
    // foreign section, a foreign key, and a blank line that closes [Voice].
    writeFile(path,
              "; my notes\r\n[Other]\r\nX=1\r\n[Voice]\r\nENG_LEXICON=ON\r\nVOLUME1=5\r\nMINE=keep\r\n\r\n"
              "[File]\r\nIN_TEXT=a.txt\r\n");
    CIni ini(&msg);
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(ini.ENG_LEXICON, 1);
    ini.VOLUME1 = 60;
    ini.WAV_OUT = 1;
    ASSERT_TRUE(ini.WriteIni(path));
    const std::string data = readFile(path);
    for (const char* line : {"; my notes\r\n", "[Other]\r\nX=1\r\n", "ENG_LEXICON=ON\r\n", "MINE=keep\r\n",
                             "VOLUME1=60\r\n", "IN_TEXT=a.txt\r\n", "WAV_OUT=ON\r\n"})
        EXPECT_NE(data.find(line), std::string::npos) << line;
    // The old value must be replaced where it stood, not left beside a second line for the same
    // key.
    EXPECT_EQ(data.find("VOLUME1=5"), std::string::npos);
    // Keys added to a section go in above its trailing blank line, not into the next section.
    EXPECT_LT(data.find("PUNC_CHAR2=OFF"), data.find("[File]"));
    CIni again(&msg);
    ASSERT_TRUE(again.ReadIni(path));
    EXPECT_EQ(again.VOLUME1, 60);
    // Its line stayed in the file, so the setting survives a save although the writer doesn't add
    // it by itself.
    EXPECT_EQ(again.ENG_LEXICON, 1);
}

TEST_F(IniTest, ReadThenWriteReproducesEveryKey)
{
    CIni ini(&msg);
    // The fields are given values other than their defaults, so a key that was written but not
    // read back would show. The path goes through the code page, as the record holds text in that
    // encoding.
    ini.IN_TEXT = CodePage::fromUtf8("/home/u/テキスト.txt");
    ini.VOICE2 = "Flite slt";
    ini.AUDIO_FORMAT4 = "48kHz 16 Bit Stereo";
    ini.RATE2 = -7;
    ini.MAX_IN_SIZE = -1;
    ini.COMMENT_TYPE = 2;
    ini.PRESIST_XML2 = 1;
    ini.setCommentMarker("//");
    ASSERT_TRUE(ini.WriteIni(path));
    const std::string first = readFile(path);
    CIni copy(&msg);
    ASSERT_TRUE(copy.ReadIni(path));
    EXPECT_EQ(copy.IN_TEXT, ini.IN_TEXT);
    EXPECT_EQ(copy.RATE2, -7);
    EXPECT_EQ(copy.MAX_IN_SIZE, -1);
    EXPECT_EQ(copy.commentMarker(), "//");
    ASSERT_TRUE(copy.WriteIni(path));
    // Saving what was just read over the same file changes no byte, so repeated saves can't make
    // the file grow or drift.
    EXPECT_EQ(readFile(path), first);
}

TEST_F(IniTest, ReadOnlyTargetReportsKind3AndKeepsTheOldFile)
{
    const std::string old = "[File]\r\nIN_TEXT=old.txt\r\n";
    writeFile(path, old);
    // Only the file is read-only; its folder still takes new files, so a rename over it would
    // work. The refusal has to come from the file's own mode.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    CIni ini(&msg);
    ini.IN_TEXT = "new.txt";
    EXPECT_FALSE(ini.WriteIni(path));
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    EXPECT_EQ(presenter.messages()[0].text, path + " が書き出せません");
    EXPECT_EQ(readFile(path), old);
    // A failed save leaves the record alone, so the user's changes are still there for another
    // try.
    EXPECT_EQ(ini.IN_TEXT, "new.txt");
}

TEST_F(IniTest, MissingFolderReportsKind3)
{
    CIni ini(&msg);
    const std::string target = dir.filePath("no/such/folder/x.ini").toStdString();
    // WriteIni doesn't create missing folders itself; it reports the path that failed.
    EXPECT_FALSE(ini.WriteIni(target));
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].text, target + " が書き出せません");
}

TEST_F(IniTest, UnreadableFileReportsKind1)
{
    // A folder in place of the file cannot be opened as one, whoever runs the test.
    const std::string folder = dir.filePath("folder.ini").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    CIni ini(&msg);
    // This fails, where a path with nothing at it succeeds with the defaults.
    EXPECT_FALSE(ini.ReadIni(folder));
    ASSERT_EQ(presenter.messages().size(), 1u);
    // The path is cut off so that only the wording is compared.
    EXPECT_EQ(presenter.messages()[0].text.substr(folder.size()), " が読み込めません");
}

TEST_F(IniTest, WritesThroughASymbolicLinkIntoItsTarget)
{
    const std::string real = dir.filePath("real.ini").toStdString();
    writeFile(real, "[File]\r\n");
    ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
    CIni ini(&msg);
    ini.IN_TEXT = "x.txt";
    ASSERT_TRUE(ini.WriteIni(path));
    EXPECT_NE(readFile(real).find("IN_TEXT=x.txt"), std::string::npos);
    // lstat looks at the link itself. Had the save renamed a new file onto this path, the link
    // would now be a plain file and the real settings would be out of date.
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(IniTest, WriteThroughALinkKeepsTheTargetsOwnerAndMode)
{
    const std::string real = dir.filePath("shared.ini").toStdString();
    writeFile(real, "[File]\r\n");
    // Another user's file that this one may write: only a superuser can set that up.
    if (::chown(real.c_str(), 4321, 4322) != 0)
        GTEST_SKIP() << "files of another owner cannot be made here";
    // The mode is set after the chown and differs from what a new file usually gets, so a replaced
    // target would give itself away.
    ASSERT_EQ(::chmod(real.c_str(), 0664), 0);
    ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
    CIni ini(&msg);
    ini.IN_TEXT = "x.txt";
    ASSERT_TRUE(ini.WriteIni(path)) << presenter.dump();
    EXPECT_NE(readFile(real).find("IN_TEXT=x.txt"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // A file made afresh would belong to the user running the test, not to the owner set above.
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Saving over a file on a disk that runs out of room, or where the new file
// cannot simply replace the old one. Each case runs in a child process: the
// small disk is a tmpfs in a mount namespace of the child's own (and a user
// namespace for a user who is not root), and another owner's file is written
// by a child that gives up the superuser's rights.
enum class SaveSetup {
    ReadOnlyFolder, // the file may be written, its folder takes no new file
    NoInodeNoBlock, // a full disk where no file can be made beside it
    NoBlock,        // a full disk where an empty file can still be made
    // Another owner's file, written in place: on a full disk, with room for
    // a copy of the old text but not for the new text, and with room enough.
    OtherOwnerNoBlock,
    OtherOwnerRoomForTheCopy,
    OtherOwnerRoom,
};
// saved tells which of two outcomes is right: the complete new text, or the complete old one
// together with an error message.
struct SaveCase {
    const char* name;
    SaveSetup setup;
    bool saved;
};

// The static helpers prepare a disk and save on it, all inside the child. Each returns an empty
// string when it worked and otherwise the reason, which saveIn hands on to the parent.
class IniSaveTest : public IniTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    // These setups need a superuser, since the file is given to one user and then written by
    // another.
    static bool isOtherOwner(SaveSetup setup)
    {
        return setup == SaveSetup::OtherOwnerNoBlock || setup == SaveSetup::OtherOwnerRoomForTheCopy ||
               setup == SaveSetup::OtherOwnerRoom;
    }

    // More than half a page of lines the program does not know: the new text,
    // which adds every key, takes a page more on disk than the old one.
    static std::string oldSettings()
    {
        std::string text = "[File]\r\nIN_TEXT=old.txt\r\n[Notes]\r\n";
        // The loop stops at 3920 bytes, just under a 4096-byte page. The keys the save adds then
        // push the text over that edge, and the last case with too little room depends on it.
        for (int i = 0; text.size() < 3900; ++i)
            text += "note" + std::to_string(i) + "=kept as it stands\r\n";
        return text;
    }

    static std::string writeAllTo(const std::string& path, const std::string& data)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure, so a setup never goes on with half of the old text.
        const bool ok = fd >= 0 && ::write(fd, data.data(), data.size()) == ssize_t(data.size());
        if (fd >= 0)
            ::close(fd);
        return ok ? std::string() : "cannot write " + path + ": " + std::strerror(errno);
    }

    // Makes folder a tmpfs of `pages` pages and `inodes` inodes that only this
    // process sees. Empty, or why it cannot be made here.
    static std::string mountSmallDisk(const std::string& folder, long pages, int inodes)
    {
        // The ids are read before unshare: inside a new user namespace they have no mapping yet
        // and would come back as a substitute id.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // Mounting needs superuser rights. An ordinary user gets them by becoming id 0 of a new
        // user namespace, where the kernel lets him mount a tmpfs.
        if (uid != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("no user namespace here: ") + std::strerror(errno);
            // The order matters: the kernel lets an unprivileged process write gid_map only after
            // setgroups is denied. Each map ties one inner id to one outer id, so for user 1000
            // the line is "0 1000 1".
            for (const auto& [file, map] :
                 {std::pair<std::string, std::string>{"/proc/self/setgroups", "deny"},
                  {"/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"},
                  {"/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"}}) {
                const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
                // The kernel accepts a map as one single write, so there is no loop for a partial
                // one.
                const bool ok = fd >= 0 && ::write(fd, map.data(), map.size()) == ssize_t(map.size());
                if (fd >= 0)
                    ::close(fd);
                if (!ok)
                    return "cannot write " + file;
            }
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace here: ") + std::strerror(errno);
        }
        // The small disk never shows outside this process.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        // With 16 pages of 4096 bytes the disk holds 65536 bytes, and it fills up at once. The
        // open mode lets a writer that has changed its user still make files there.
        const std::string options = "size=" + std::to_string(pages * ::sysconf(_SC_PAGESIZE)) +
                                    ",nr_inodes=" + std::to_string(inodes) + ",mode=0777";
        if (::mount("orvel-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("no tmpfs here: ") + std::strerror(errno);
        return {};
    }

    // Takes every free block of the disk at folder but spareBytes.
    static std::string fillBlocks(const std::string& folder, off_t spareBytes)
    {
        const std::string filler = folder + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return std::string("cannot make the filler: ") + std::strerror(errno);
        const std::string block(4096, 'x');
        off_t size = 0;
        ssize_t n;
        // Runs until write takes nothing more. Near the end a write may be partial, so the real
        // count is added up and not the block size.
        while ((n = ::write(fd, block.data(), block.size())) > 0)
            size += n;
        // errno is kept now, because the ftruncate and close that follow may overwrite it.
        const int error = errno;
        // Shortening the filler hands back about spareBytes of the disk; with 0 it stays as it is.
        // The max keeps the length from going negative if the filler is smaller than that.
        const bool shrunk = ::ftruncate(fd, std::max<off_t>(0, size - spareBytes)) == 0;
        ::close(fd);
        if (error != ENOSPC || !shrunk)
            return std::string("the disk did not fill: ") + std::strerror(error);
        return {};
    }

    // Takes every free inode of the disk at folder.
    static std::string fillInodes(const std::string& folder)
    {
        // The bound lies far above the 64 inodes of the small disk and stops the loop on a disk
        // without such a limit.
        for (int i = 0; i < 1000; ++i) {
            const int fd =
                ::open((folder + "/inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            // Running out is the aim here, so ENOSPC gives the empty string that means success;
            // another error is a failed setup.
            if (fd < 0)
                return errno == ENOSPC ? std::string()
                                       : std::string("cannot make a file: ") + std::strerror(errno);
            ::close(fd);
        }
        return "the disk does not run out of inodes";
    }

    // Sets the case up in folder (a child's), saves a record with a new
    // IN_TEXT over `target` in it, and tells how that went: "saved" or
    // "refused", the messages, the file's owner, mode and inode before and
    // after, its bytes and the names in its folder; or "skip: why".
    static std::string saveIn(SaveSetup setup, const std::string& folder, const std::string& target)
    {
        const bool onSmallDisk = setup != SaveSetup::ReadOnlyFolder;
        // A superuser ignores the write bits of a folder, so for him the read-only case also runs
        // as another user.
        const bool otherOwner =
            isOtherOwner(setup) || (setup == SaveSetup::ReadOnlyFolder && ::geteuid() == 0);
        std::string problem;
        // The mount comes first, because it covers whatever the folder held before; the old file
        // must be made on the small disk itself.
        if (onSmallDisk && !(problem = mountSmallDisk(folder, 16, 64)).empty())
            return "skip: " + problem;
        // The old text has to be on disk before the filler takes the remaining space.
        if (!(problem = writeAllTo(target, oldSettings())).empty())
            return problem;
        if (setup == SaveSetup::NoInodeNoBlock || setup == SaveSetup::NoBlock ||
            setup == SaveSetup::OtherOwnerNoBlock)
            problem = fillBlocks(folder, 0);
        else if (setup == SaveSetup::OtherOwnerRoomForTheCopy)
            problem = fillBlocks(folder, ::sysconf(_SC_PAGESIZE)); // the old text's page, not one more
        // Inodes go last, as the filler needs one for itself.
        if (problem.empty() && setup == SaveSetup::NoInodeNoBlock)
            problem = fillInodes(folder);
        // Giving the file away and setting the modes needs the superuser's rights, so that comes
        // before they are dropped. Among the drops, groups go before setuid, since afterwards the
        // process could no longer change them.
        if (otherOwner && problem.empty()) {
            // A file its owner shares with everyone, in a folder that only
            // lets the writer make files where the setup says so.
            if (::chown(target.c_str(), 4321, 4321) != 0 || ::chmod(target.c_str(), 0666) != 0 ||
                ::chmod(folder.c_str(), setup == SaveSetup::ReadOnlyFolder ? 0755 : 0777) != 0 ||
                ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                problem = std::string("cannot become another user: ") + std::strerror(errno);
        } else if (setup == SaveSetup::ReadOnlyFolder && problem.empty() &&
                   ::chmod(folder.c_str(), 0555) != 0) {
            problem = std::string("cannot make the folder read-only: ") + std::strerror(errno);
        }
        // Without the skip mark this text makes the parent fail: it holds no NUL separators, and
        // the parent prints it as it is.
        if (!problem.empty())
            return problem;
        // Taken after all changes to owner and mode, so a difference later on can only come from
        // the save.
        struct stat before {};
        ::stat(target.c_str(), &before);

        // The child makes its own reporter, because nothing it records in memory reaches the
        // parent; the messages go back as part of the text.
        RecordingPresenter presenter;
        CMsg msg(&presenter);
        CIni ini(&msg);
        ini.IN_TEXT = "new.txt";
        std::string out = ini.WriteIni(target) ? "saved\n" : "refused\n";
        for (const auto& m : presenter.messages())
            out += m.text + "\n";
        struct stat after {};
        ::stat(target.c_str(), &after);
        // The inode number shows whether this is still the same file or a new one renamed into its
        // place.
        const auto identity = [](const struct stat& st) {
            return std::to_string(st.st_uid) + " " + std::to_string(st.st_mode & 07777) + " " +
                   std::to_string(st.st_ino);
        };
        out += "before " + identity(before) + "\nafter " + identity(after) + "\n";
        // NUL bytes separate the three parts, since the settings text itself contains line ends.
        // The file is read here, as the small disk vanishes with the child.
        out += '\0' + readFile(target) + '\0';
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            out += entry.path().filename().string() + " ";
        return out;
    }
};

TEST_P(IniSaveTest, NeverLeavesHalfAFile)
{
    const SaveCase& c = GetParam();
    // Checked in the parent, before any folder is made or child started.
    if (isOtherOwner(c.setup) && ::geteuid() != 0)
        GTEST_SKIP() << "needs a superuser to set up two users";
    // A child that gives up the superuser's rights must still reach the folder.
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const std::string folder = dir.filePath("disk").toStdString();
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/Orvel.ini";

    // Everything the checks need comes back in this one string: after the child ends, the mount is
    // gone and the parent sees just the empty folder beneath it.
    const std::optional<std::string> result = inChild([&] { return saveIn(c.setup, folder, target); }, 60);
    ::chmod(folder.c_str(), 0755); // so that the test's folder can be removed
    ASSERT_TRUE(result) << "the child that saves did not end";
    // A machine that forbids namespaces or tmpfs mounts says nothing about the save, so the case
    // is skipped and not failed.
    if (result->rfind("skip: ", 0) == 0)
        GTEST_SKIP() << result->substr(6);
    const size_t bytesAt = result->find('\0');
    const size_t namesAt = result->find('\0', bytesAt + 1);
    // If the separators are missing, the child reported a failed setup instead of a result.
    ASSERT_NE(namesAt, std::string::npos) << *result;
    const std::string report = result->substr(0, bytesAt);
    const std::string bytes = result->substr(bytesAt + 1, namesAt - bytesAt - 1);
    const std::string names = result->substr(namesAt + 1);

    const std::string old = oldSettings();
    // The expected text is computed in memory without a disk. Reading the old text first gives the
    // same record as in the child, because IN_TEXT is the only known key in it.
    CIni expected(nullptr);
    expected.ReadIniText(old);
    expected.IN_TEXT = "new.txt";
    // A precondition of the setups: if the new text fitted in one page, the spare page would be
    // enough and the save would rightly succeed.
    ASSERT_GT(expected.WriteIniText(old).size(), size_t(::sysconf(_SC_PAGESIZE)));
    // The file's size and its last line tell what it holds, where it differs.
    const auto ending = [](const std::string& text) {
        // The search starts before the last CR LF, so it finds the line end in front of the last
        // line and not the one that closes it.
        return std::to_string(text.size()) + " bytes ending \"" +
               text.substr(text.rfind('\n', text.size() - 3) + 1) + "\"";
    };
    if (c.saved) {
        EXPECT_EQ(report.substr(0, 6), "saved\n") << report;
        // Compared inside EXPECT_TRUE so that a failure prints the short ending, not two whole
        // files.
        EXPECT_TRUE(bytes == expected.WriteIniText(old)) << ending(bytes);
    } else {
        EXPECT_EQ(report.substr(0, report.find("before")), "refused\n" + target + " が書き出せません\n");
        EXPECT_TRUE(bytes == old) << "the old file is not whole: " << ending(bytes);
    }
    // The file is the same one, its owner's and with its mode, and no temporary file is left beside it.
    const size_t beforeAt = report.find("before ");
    const size_t afterAt = report.find("after ");
    ASSERT_NE(afterAt, std::string::npos) << report;
    // "before " is 7 characters and "after " is 6, and each length also drops the closing line
    // end, which leaves the two identities to compare.
    EXPECT_EQ(report.substr(beforeAt + 7, afterAt - beforeAt - 8),
              report.substr(afterAt + 6, report.size() - afterAt - 7));
    EXPECT_EQ(names.find(".Orvel.ini."), std::string::npos) << names;
}

// Of the six setups just one has room for both the old copy and the new text, and only there may
// the save succeed.
INSTANTIATE_TEST_SUITE_P(Setups, IniSaveTest,
                         ::testing::Values(SaveCase{"ReadOnlyFolder", SaveSetup::ReadOnlyFolder, false},
                                           SaveCase{"NoInodeNoBlock", SaveSetup::NoInodeNoBlock, false},
                                           SaveCase{"NoBlock", SaveSetup::NoBlock, false},
                                           SaveCase{"OtherOwnerNoBlock", SaveSetup::OtherOwnerNoBlock, false},
                                           SaveCase{"OtherOwnerRoomForTheCopy",
                                                    SaveSetup::OtherOwnerRoomForTheCopy, false},
                                           SaveCase{"OtherOwnerRoom", SaveSetup::OtherOwnerRoom, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniTest, IndexFindsTheFirstSectionAndKeyAndAddsKeysAboveTrailingBlanks)
{
    // VOLUME1 stands before any section, then twice in [Voice]; a second [voice] follows the blank
    // lines. Each repeat checks that the first match wins.
    writeFile(path, "VOLUME1=1\r\n[Voice]\r\nVOLUME1=10\r\nvolume1=20\r\n; note\r\n \r\n\r\n"
                    "[voice]\r\nVOLUME2=30\r\n[File]\r\nLINENO_SLNCE=7\r\n");
    CIni ini(&msg);
    ASSERT_TRUE(ini.ReadIni(path));
    EXPECT_EQ(ini.VOLUME1, 10);
    EXPECT_EQ(ini.VOLUME2, 100); // a later section of the same name is never read
    EXPECT_EQ(ini.LINENO_SLNCE, 7);
    ini.VOLUME1 = 11;
    ini.VOLUME2 = 55;
    ASSERT_TRUE(ini.WriteIni(path));
    const std::string data = readFile(path);
    // Position 0 ties the whole beginning down: the stray line and the lower-case repeat are
    // untouched, the first match is changed, and the first new key follows the note directly.
    EXPECT_EQ(data.find("VOLUME1=1\r\n[Voice]\r\nVOLUME1=11\r\nvolume1=20\r\n; note\r\nVOICE1=\r\n"), 0u);
    // The line with a single blank counts as blank too, so the last new key goes above it and both
    // stay in front of the next header.
    EXPECT_NE(data.find("PUNC_CHAR2=OFF\r\n \r\n\r\n[voice]\r\nVOLUME2=30\r\n[File]\r\n"), std::string::npos);
    // The extra one is the repeated volume1. keysOf minds case, so the later [voice] adds nothing.
    EXPECT_EQ(keysOf(data, "Voice").size(), 26u + 1);
    CIni again(&msg);
    ASSERT_TRUE(again.ReadIni(path));
    // VOLUME2 was added to the first section, where it is read; the 30 in the later one still has
    // no effect.
    EXPECT_EQ(again.VOLUME2, 55);
}

TEST_F(IniTest, ValuesThatTrimmingOrQuotesWouldChangeSurviveARoundTrip)
{
    // Each value would be damaged if written bare: trailing blanks would be trimmed and a pair of
    // quotes removed as if it were wrapping. The last one has a single unpaired quote, which
    // reading leaves in place.
    for (const std::string marker : {"// ", "#  ", "'a'", "\"\"", "' '", "\"x"}) {
        CIni ini(&msg);
        ini.setCommentMarker(marker);
        ini.LINENO_PRE = " " + marker + " ";
        ASSERT_TRUE(ini.WriteIni(path));
        CIni copy(&msg);
        ASSERT_TRUE(copy.ReadIni(path));
        EXPECT_EQ(copy.commentMarker(), marker);
        EXPECT_EQ(copy.LINENO_PRE, ini.LINENO_PRE);
    }
    // What reads back as it is stays unquoted.
    EXPECT_NE(readFile(path).find("IN_CMNT=\"x\r\n"), std::string::npos);
}

TEST_F(IniTest, OversizedOrEndlessFileIsUnreadableWithoutBeingReadWhole)
{
    const std::string huge = dir.filePath("huge.ini").toStdString();
    writeFile(huge, "[File]\r\n");
    // The file is sparse: it reports 65 MiB but takes up hardly any disk space.
    ASSERT_EQ(::truncate(huge.c_str(), 65LL << 20), 0);
    const std::string endless = dir.filePath("endless.ini").toStdString();
    // /dev/zero reports no useful size and never ends, so a check of the file size alone would not
    // stop a read of it.
    ASSERT_EQ(::symlink("/dev/zero", endless.c_str()), 0);
    for (const std::string& file : {huge, endless}) {
        // Cleared for each file, so the count of one message belongs to this read.
        presenter.clear();
        CIni ini(&msg);
        EXPECT_FALSE(ini.ReadIni(file));
        ASSERT_EQ(presenter.messages().size(), 1u);
        EXPECT_EQ(presenter.messages()[0].text, file + " が読み込めません");
    }
    // Nor is one written over.
    CIni ini(&msg);
    // A save has to read the old text first to keep unknown lines, so a file it can't take in is
    // left alone, as its unchanged size shows.
    EXPECT_FALSE(ini.WriteIni(huge));
    struct stat st {};
    ASSERT_EQ(::stat(huge.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 65LL << 20);
}

// A pipe holds an open for reading until a writer comes: it is refused
// unread, and left as it is.
TEST_F(IniTest, APipeNamedAsTheSettingsFileIsRefusedNotWaitedOn)
{
    const std::string fifo = dir.filePath("pipe.ini").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs in a child so that an open that blocks on the pipe ends in a missing result instead of
    // hanging the whole test run.
    const std::optional<std::string> told = inChild([&] {
        CIni ini(&msg);
        const bool read = ini.ReadIni(fifo);
        const bool written = ini.WriteIni(fifo);
        // The two words appear only when a call succeeded, so their absence below proves that both
        // were refused.
        return std::string(read ? "read " : "") + (written ? "written " : "") + presenter.dump();
    });
    ASSERT_TRUE(told) << "waited on the pipe";
    EXPECT_NE(told->find(fifo + " が読み込めません"), std::string::npos) << *told;
    // Reading and writing fail with different wordings, so each call has to report for itself.
    EXPECT_NE(told->find(fifo + " が開けません"), std::string::npos) << *told;
    EXPECT_EQ(told->find("read "), std::string::npos) << *told;
    EXPECT_EQ(told->find("written "), std::string::npos) << *told;
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The build's program folders keep their settings beside them; an installed
// prefix's bin folder never does, even when it is writable.
TEST_F(IniTest, DefaultSettingsFileOfAnInstalledPrefixIsInTheConfigFolder)
{
    const QDir root(dir.path());
    // usr has both bin and share/orvel. local has bin without that share folder, and build has the
    // share folder but runs from app. Only the first combination counts as installed.
    for (const char* folder : {"usr/bin", "usr/share/orvel", "local/bin", "build/app", "build/share/orvel"})
        ASSERT_TRUE(root.mkpath(folder));
    const std::string base = dir.path().toStdString();
    const std::string config = base + "/cfg/orvel/Orvel.ini";
    const struct {
        std::string folder;
        std::string expected;
    } cases[] = {
        {base + "/usr/bin", config},
        {base + "/usr/bin/", config},
        {base + "/local/bin", base + "/local/bin/Orvel.ini"},
        {base + "/build/app", base + "/build/app/Orvel.ini"},
    };
    // The variable belongs to the whole process, so it is put back afterwards. The loop uses
    // EXPECT, not ASSERT, so that a failing case still reaches that step.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(base + "/cfg"));
    for (const auto& c : cases)
        EXPECT_EQ(defaultIniPathFor(c.folder), c.expected) << c.folder;
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(IniTest, ReportIniErrorWithoutReporterShowsNothing)
{
    // A record may be built without a reporter, as the save test above does to compute text;
    // errors then go nowhere.
    CIni ini(nullptr);
    ini.ReportIniError(1, path); // must not crash
    CIni withMsg(&msg);
    withMsg.ReportIniError(1, "a.ini");
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].text, "a.ini が開けません");
}

} // namespace
