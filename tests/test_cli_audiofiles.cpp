// SPDX-License-Identifier: GPL-3.0-or-later
// orvel-cli reading into compressed audio files and subtitle files, with the
// real engines and encoders, as a user runs it.
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

// A reading killed midway, with no chance to finish its file, leaves no cue
// whose sound is not in the file, though the encoder runs minutes behind the
// voices; and a FLAC file whose header gives the length it holds.
TEST_F(CliAudioFilesTest, AKilledReadingLeavesNoCueWithoutItsSound)
{
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "Line " + std::to_string(i) + " of a long text that takes a while to render.\r\n";
    const QString text = write("long.txt", longText);
    const struct {
        const char* extension;
        double ahead; // what the encoder may hold back of a cue's sound: a Vorbis page
    } cases[] = {{"flac", 0.001}, {"ogg", 1.0}, {"opus", 0.05}, {"mp3", 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString out = dir.filePath(QStringLiteral("killed.") + c.extension);
        const QString srt = dir.filePath(QStringLiteral("killed.srt"));
        QFile::remove(srt);
        QProcess p;
        p.start(cli(), {"read", text, "--voice", kVoice, "--out", out, "--subtitles", "srt", "--yes"});
        ASSERT_TRUE(p.waitForStarted());
        // Over five minutes of sound: more than the encoder is let fall behind.
        waitUntil([&] { return readSrt(srt).size() >= 80 || p.state() != QProcess::Running; },
                  std::chrono::seconds(60));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(30000));
        const std::vector<Cue> cues = readSrt(srt);
        ASSERT_GE(cues.size(), 80u) << "no cues in time";
        ASSERT_LT(cues.size(), 3000u) << "the reading ended before it was killed";
        const ProbedSound probed = ffprobe(out);
        ASSERT_TRUE(probed.ok) << "the killed file has a length";
        const double inFile = double(decodedFrames(out)) / probed.sampleRate;
        EXPECT_LE(cues.back().end, inFile + c.ahead) << cues.size() << " cues";
        if (c.extension == std::string("flac")) {
            EXPECT_GE(probed.seconds, cues.back().end) << "the header's length";
            EXPECT_LE(probed.seconds, inFile);
        }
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

// A real file size limit (ulimit -f) with SIGXFSZ at its default, which
// kills: the reading ends as on a full disk, whether the limit is met in
// the middle of the text or only when the encoder completes the file, and
// says so for every type. The limit is far below what the sound server's
// client takes for its shared memory at the start.
TEST_F(CliAudioFilesTest, AFileSizeLimitEndsTheReadingAsAFullDiskForEveryType)
{
    std::string lines;
    for (int i = 1; i <= 6; ++i)
        lines += "This is line number " + std::to_string(i) + " of a text that fills the disk.\r\n";
    const QString text = write("in.txt", lines);
    constexpr rlim_t kLimit = 20 << 10;
    for (const char* extension : {"wav", "flac", "ogg", "opus", "mp3"}) {
        SCOPED_TRACE(extension);
        const QString base = dir.filePath(QStringLiteral("limited-") + extension);
        const QString out = base + '.' + extension;
        QProcess p;
        p.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit r{kLimit, kLimit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
        p.start(cli(), {"read", text, "--voice", kVoice, "--out", out, "--subtitles", "srt", "--yes"});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "killed by signal " << p.exitCode();
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("0x80070070: There is not enough space on the disk.")) << err.toStdString();
        if (extension == std::string("wav")) {
            // A WAV file is whole after every line written.
            const WavSound w = readWav(out);
            EXPECT_TRUE(w.ok);
            EXPECT_LE(QFileInfo(out).size(), qint64(kLimit));
        } else {
            EXPECT_FALSE(QFile::exists(out));
            EXPECT_FALSE(QFile::exists(base + ".srt"));
            EXPECT_FALSE(err.contains("wrote")) << err.toStdString();
        }
    }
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

// A folder or a pipe where the reading would write one of its files refuses
// it at once, before the overwrite question that --yes answers: the files
// that were there keep what they held, and a pipe's open waits for no reader.
TEST_F(CliAudioFilesTest, AFolderOrAPipeInAnOutputFilesPlaceRefusesTheReadingAndChangesNothing)
{
    const QString text = write("in.txt", "Hello.\r\n");
    const struct {
        const char* out;
        const char* inTheWay;
        bool pipe;
        const char* message;
    } cases[] = {
        {"a.wav", "a.srt", false, "字幕ファイルが開けません\n%1 はフォルダーです"},
        {"b.flac", "b.lrc", true, "字幕ファイルが開けません\n%1 はファイルではありません"},
        {"c.mp3", "c.mp3", true, "Wavファイルが開けません\n%1 はファイルではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inTheWay);
        const QString out = dir.filePath(c.out);
        const QString inTheWay = dir.filePath(c.inTheWay);
        const QString srt = out.left(out.lastIndexOf('.')) + ".srt";
        ASSERT_TRUE(c.pipe ? ::mkfifo(QFile::encodeName(inTheWay).constData(), 0600) == 0
                           : QDir().mkdir(inTheWay));
        for (const QString& before : {out, srt})
            if (before != inTheWay)
                write(QFileInfo(before).fileName(), "precious");
        const Outcome o =
            exec({"read", text, "--voice", kVoice, "--out", out, "--subtitles", "both", "--yes"});
        EXPECT_EQ(o.code, 1);
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.message).arg(inTheWay))) << o.err.toStdString();
        EXPECT_FALSE(o.err.contains("上書き")) << o.err.toStdString();
        EXPECT_FALSE(o.err.contains("wrote")) << o.err.toStdString();
        for (const QString& before : {out, srt})
            if (before != inTheWay) {
                QFile f(before);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), "precious") << before.toStdString();
            }
        const QString lrc = out.left(out.lastIndexOf('.')) + ".lrc";
        if (lrc != inTheWay) {
            EXPECT_FALSE(QFile::exists(lrc)) << "nothing is created";
        }
    }
}
