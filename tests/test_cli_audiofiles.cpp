// SPDX-License-Identifier: GPL-3.0-or-later
// orvel-cli reading into compressed audio files and subtitle files, with the
// real engines and encoders, as a user runs it.
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace {

const QString kVoice = QStringLiteral("eSpeak NG English (America)");

struct Cue {
    double start = 0, end = 0;
    QString text;
};

double srtTime(const QString& t)
{
    const QStringList p = t.split(QRegularExpression("[:,]"));
    return p.size() == 4 ? p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toInt() + p[3].toInt() / 1000.0
                         : -1;
}

std::vector<Cue> readSrt(const QString& path)
{
    QFile f(path);
    std::vector<Cue> cues;
    if (!f.open(QIODevice::ReadOnly))
        return cues;
    const QStringList blocks =
        QString::fromUtf8(f.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const QStringList lines = block.split('\n');
        if (lines.size() < 3)
            continue;
        const QStringList times = lines[1].split(QStringLiteral(" --> "));
        cues.push_back({srtTime(times.value(0)), srtTime(times.value(1)), lines.mid(2).join('\n')});
    }
    return cues;
}

// The first sample louder than a whisper at or after `from` seconds.
double firstSound(const WavSound& w, double from)
{
    for (auto i = std::size_t(from * w.info.samplerate) * std::size_t(w.info.channels); i < w.samples.size();
         ++i)
        if (std::abs(w.samples[i]) > 300)
            return double(i / std::size_t(w.info.channels)) / w.info.samplerate;
    return -1;
}

class CliAudioFilesTest : public ::testing::Test {
protected:
    static QString cli() { return privateProgram(QStringLiteral("orvel-cli")); }
    QString write(const QString& name, const std::string& data)
    {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << data;
        return path;
    }
    struct Outcome {
        int code = -1;
        QString err;
    };
    Outcome exec(const QStringList& args)
    {
        QProcess p;
        p.start(cli(), args);
        EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    QTemporaryDir dir;
};

const std::string kText =
    "The first line of the text.\r\nA second line, somewhat longer than the first one.\r\n"
    "# A comment line.\r\nAnd the last line.\r\n";

} // namespace

// Each type plays as long as the WAV rendering of the same text, with
// libsndfile and with ffprobe, which decodes on its own.
TEST_F(CliAudioFilesTest, EachTypeLastsAsLongAsTheWavRendering)
{
    const QString text = write("in.txt", kText);
    const QString wav = dir.filePath("out.wav");
    ASSERT_EQ(exec({"read", text, "--voice", kVoice, "--out", wav}).code, 0);
    const double seconds = wavSeconds(wav);
    ASSERT_GT(seconds, 3.0);
    const struct {
        const char* extension;
        const char* codec;
        double padding; // the encoder's delay and last frame, at most
    } cases[] = {{"flac", "flac", 0}, {"ogg", "vorbis", 0}, {"opus", "opus", 0.03}, {"mp3", "mp3", 0.15}};
    for (const auto& c : cases) {
        const QString out = dir.filePath(QStringLiteral("out.") + c.extension);
        // --wav takes every type as --out does.
        const Outcome o = exec(
            {"read", text, "--voice", kVoice, c.extension == std::string("mp3") ? "--wav" : "--out", out});
        ASSERT_EQ(o.code, 0) << c.extension << o.err.toStdString();
        EXPECT_TRUE(o.err.contains("wrote " + out)) << o.err.toStdString();
        const WavSound w = readWav(out);
        ASSERT_TRUE(w.ok) << c.extension;
        EXPECT_NEAR(w.seconds(), seconds, seconds * 0.01 + c.padding) << c.extension;
        EXPECT_GT(w.rms(), 300.0) << c.extension;
        const ProbedSound probed = ffprobe(out);
        EXPECT_EQ(probed.codec, QString::fromUtf8(c.codec));
        EXPECT_NEAR(probed.seconds, seconds, seconds * 0.01 + c.padding) << c.extension;
    }
}

TEST_F(CliAudioFilesTest, AnUnknownTypeOrAWrongOptionIsRefusedBeforeTheReading)
{
    const QString text = write("in.txt", "Hello.\r\n");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--out", dir.filePath("out.m4a")}, ".wav, .flac, .ogg, .opus, .mp3 のどれかにしてください"},
        {{"--out", dir.filePath("noextension")}, "出力ファイルの種類が分かりません"},
        {{"--out", dir.filePath("out.opus"), "--quality", "6"}, "--quality takes 1 to 5, not \"6\""},
        {{"--out", dir.filePath("out.opus"), "--subtitles", "vtt"}, "--subtitles takes srt, lrc or both"},
    };
    for (const auto& c : cases) {
        const Outcome o = exec(QStringList{"read", text, "--voice", kVoice} + c.args);
        EXPECT_EQ(o.code, 1) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.message))) << o.err.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"in.txt"}) << "no file was made";
}

// One cue per line read, comment lines and the end-of-file notice included;
// each begins where its line's sound begins in the WAV rendering, which the
// lines rendered one by one place independently.
TEST_F(CliAudioFilesTest, SubtitleCuesFollowTheLinesSound)
{
    const QString ini =
        write("s.ini", "[File]\r\nCOMMENT=ON\r\nIN_CMNT=#\r\nEOFMSG=ON\r\nEOF_MESSAGE=The end.\r\n");
    const QString text = write("in.txt", kText);
    const QString wav = dir.filePath("out.wav");
    ASSERT_EQ(
        exec({"read", text, "--settings", ini, "--voice", kVoice, "--out", wav, "--subtitles", "both"}).code,
        0);
    const std::vector<Cue> cues = readSrt(dir.filePath("out.srt"));
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_EQ(cues[0].text, "The first line of the text.");
    EXPECT_EQ(cues[2].text, "A comment line.") << "the comment without its marker";
    const WavSound whole = readWav(wav);
    // Each line alone, without the end-of-file notice: where it starts is the sum of those before.
    const QString plain = write("plain.ini", "[File]\r\nCOMMENT=ON\r\nIN_CMNT=#\r\n");
    const QStringList lines = QString::fromStdString(kText).split("\r\n", Qt::SkipEmptyParts);
    double lineStart = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString one = write(QStringLiteral("line%1.txt").arg(i), lines[i].toStdString() + "\r\n");
        const QString alone = dir.filePath(QStringLiteral("line%1.wav").arg(i));
        ASSERT_EQ(exec({"read", one, "--settings", plain, "--voice", kVoice, "--out", alone}).code, 0);
        const WavSound w = readWav(alone);
        // The line's first sound in the whole rendering, found where the lines alone place it.
        const double sound = firstSound(whole, lineStart);
        EXPECT_NEAR(sound, lineStart + firstSound(w, 0), 0.030) << "the lines follow one another: " << i;
        EXPECT_NEAR(cues[std::size_t(i)].start, sound, 0.030) << i;
        if (i > 0) {
            EXPECT_EQ(cues[std::size_t(i)].start, cues[std::size_t(i) - 1].end) << i;
        }
        lineStart += w.seconds();
    }
    EXPECT_NEAR(cues.back().end, whole.seconds(), 0.002) << "the notice belongs to the last line";

    QFile lrc(dir.filePath("out.lrc"));
    ASSERT_TRUE(lrc.open(QIODevice::ReadOnly));
    const QStringList lrcLines = QString::fromUtf8(lrc.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lrcLines.size(), 5) << "four lines and the end";
    EXPECT_TRUE(lrcLines[0].startsWith("[00:00.00]The first line")) << lrcLines[0].toStdString();
}

// Ctrl+C leaves every type playable up to the lines written, with their cues.
TEST_F(CliAudioFilesTest, InterruptLeavesAPlayableFileOfEveryType)
{
    std::string longText;
    for (int i = 0; i < 400; ++i)
        longText += "Line " + std::to_string(i) + " of a long text that takes a while to render.\r\n";
    const QString text = write("long.txt", longText);
    for (const char* extension : {"flac", "ogg", "opus", "mp3"}) {
        const QString out = dir.filePath(QStringLiteral("long.") + extension);
        const QString srt = dir.filePath(QStringLiteral("long.srt"));
        QFile::remove(srt);
        QProcess p;
        p.start(cli(), {"read", text, "--voice", kVoice, "--out", out, "--subtitles", "srt", "--yes"});
        ASSERT_TRUE(p.waitForStarted());
        EXPECT_TRUE(waitUntil([&] { return readSrt(srt).size() >= 3; })) << "three cues written";
        ::kill(pid_t(p.processId()), SIGINT);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << extension << p.readAllStandardError().toStdString();
        const std::vector<Cue> cues = readSrt(srt);
        ASSERT_GE(cues.size(), 3u) << extension;
        EXPECT_LT(cues.size(), 400u) << extension;
        const WavSound w = readWav(out);
        ASSERT_TRUE(w.ok) << extension;
        const ProbedSound probed = ffprobe(out);
        ASSERT_TRUE(probed.ok) << extension;
        // The sound reaches the last cue's end: the lines written are whole.
        // Decoders drop the MP3 encoder's delay and padding as the file's first
        // frame tells them; ffprobe's length counts whole frames with them.
        EXPECT_NEAR(w.seconds(), cues.back().end, 0.03) << extension;
        EXPECT_NEAR(probed.seconds, cues.back().end, extension == std::string("mp3") ? 0.12 : 0.03)
            << extension;
    }
}

// orvel-cli under a file size limit: writes past it fail as on a full disk.
TEST_F(CliAudioFilesTest, AFullDiskGivesTheMessageAndRemovesTheFilesTheReadingMade)
{
    std::string lines;
    for (int i = 1; i <= 60; ++i)
        lines += "This is line number " + std::to_string(i) + " of a text that fills the disk.\r\n";
    const QString text = write("in.txt", lines);
    const QString out = dir.filePath("full.mp3");
    QProcess p;
    startWithFileLimit(p, cli(), 200, {"read", text, "--voice", kVoice, "--out", out, "--subtitles", "both"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("0x80070070: There is not enough space on the disk.")) << err.toStdString();
    EXPECT_FALSE(err.contains("wrote")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(dir.filePath("full.srt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("full.lrc")));
}

// On a terminal a reading into a file shows one line of progress with the
// time taken and the time left; in a pipe it shows none.
TEST_F(CliAudioFilesTest, AReadingIntoAFileShowsItsProgressOnATerminalOnly)
{
    std::string lines;
    for (int i = 1; i <= 30; ++i)
        lines += "Line " + std::to_string(i) + " of the text.\r\n";
    const QString text = write("in.txt", lines);
    const QString out = dir.filePath("progress.opus");
    const QStringList args = {"read", text, "--voice", kVoice, "--out", out, "--yes"};
    // script(1) runs the reader on a terminal of its own and copies what it shows.
    QProcess p;
    p.start("script", {"-qec", "'" + cli() + "' '" + args.join("' '") + "'", "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << shown.toStdString();
    const QRegularExpression progress(
        "\r(Writing|Searching) +\\d+% +\\d+行目 \\[[#.]{30}\\] 経過 \\d+:\\d\\d 残り (\\d+:\\d\\d|--:--)");
    EXPECT_TRUE(progress.match(shown).hasMatch()) << shown.toStdString();

    const Outcome piped = exec(args);
    EXPECT_EQ(piped.code, 0);
    EXPECT_FALSE(piped.err.contains("経過")) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains('\r')) << piped.err.toStdString();
}

// A cue shows an Aozora Bunko line as a reader sees it: no ruby, no notes;
// with the option off, the line as it stands.
TEST_F(CliAudioFilesTest, AnAozoraCueShowsTheTextWithoutItsSigns)
{
    const QString text = write("in.txt", "｜吾輩《わがはい》は猫である。［＃「猫」に傍点］\r\n");
    const QString out = dir.filePath("out.wav");
    ASSERT_EQ(exec({"read", text, "--voice", kVoice, "--out", out, "--subtitles", "srt"}).code, 0);
    ASSERT_EQ(readSrt(dir.filePath("out.srt")).size(), 1u);
    EXPECT_EQ(readSrt(dir.filePath("out.srt"))[0].text, "吾輩は猫である。");
    ASSERT_EQ(exec({"read", text, "--voice", kVoice, "--out", out, "--subtitles", "srt", "--aozora", "off",
                    "--yes"})
                  .code,
              0);
    ASSERT_EQ(readSrt(dir.filePath("out.srt")).size(), 1u);
    EXPECT_EQ(readSrt(dir.filePath("out.srt"))[0].text, "｜吾輩《わがはい》は猫である。［＃「猫」に傍点］");
}

// The overwrite question covers the subtitle files the reading would replace.
TEST_F(CliAudioFilesTest, AnExistingSubtitleFileIsReplacedOnlyAfterTheQuestion)
{
    const QString text = write("in.txt", "Hello.\r\n");
    const QString srt = write("out.srt", "keep");
    const QStringList args = {"read",        text, "--voice", kVoice, "--out", dir.filePath("out.opus"),
                              "--subtitles", "srt"};
    const Outcome refused = exec(args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("上書きしてよろしいですか")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out.opus")));
    EXPECT_EQ(readSrt(srt).size(), 0u);
    EXPECT_EQ(exec(args + QStringList{"--yes"}).code, 0);
    ASSERT_EQ(readSrt(srt).size(), 1u);
    EXPECT_EQ(readSrt(srt)[0].text, "Hello.");
}
