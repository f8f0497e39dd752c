// SPDX-License-Identifier: GPL-3.0-or-later
// The console reader end to end, as a user runs it.
#include "tests/support/EncodedTexts.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// UTF-8 text as a Shift-JIS terminal shows it (the Windows form, as the program writes it).
std::string shiftJis(const std::string& utf8)
{
    // iconv_open names the target character set first and the source second. CP932 is the Windows
    // form of Shift-JIS, so expected strings built here match what the program prints under the
    // Shift-JIS locale.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    // CP932 needs at most two bytes for a character and UTF-8 at least one, so twice the input
    // size is enough. "猫です" has 9 bytes in UTF-8, which gives a buffer of 19, of which 6 are used.
    std::string out(utf8.size() * 2 + 1, '\0');
    // iconv takes a pointer to non-const input because it moves that pointer forward. The bytes
    // themselves are left alone, which makes the cast acceptable.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // iconv answers size_t(-1) for a character CP932 does not have, which fails the test. Callers
    // that expect a '?' in the output therefore write it into the literal themselves.
    EXPECT_NE(r, size_t(-1)) << utf8;
    // outLeft now holds the unused part of the buffer, so the difference is the number of bytes
    // written: 19 - 13 = 6 for "猫です".
    out.resize(out.size() - outLeft);
    return out;
}

// Fixture that runs the built program as a child process on files in a temporary folder.
// GoogleTest makes a new fixture for each test, so no test sees another's files, and the folder
// goes away with it. Tests that must send a signal or set a file limit start their own QProcess,
// while plain runs go through exec.
class CliTest : public ::testing::Test {
protected:
    // The build's program, run from a folder where it finds no settings file.
    static QString cli() { return privateProgram(QStringLiteral("orvel-cli")); }
    // Stores the bytes exactly as given and returns the full path for use as an argument. Missing
    // parent folders are made first, so a name such as "data/orvel/lexicon.txt" works, and an
    // existing file is replaced.
    QString write(const QString& name, const std::string& data)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        // The stream is a temporary that is closed at the end of this statement. The data is
        // therefore on file before the path is returned and a program is started on it.
        std::ofstream(path.toStdString(), std::ios::binary) << data;
        return path;
    }
    // What a finished run left behind. The streams are kept as raw bytes, not as QString, because
    // some tests compare output that is not UTF-8.
    struct Outcome {
        int code = -1;
        std::string out, err;
    };
    // Runs a program to its end and collects both streams. QProcess empties the pipes while it
    // waits, so a long output cannot block the child. A run over 60 seconds is recorded as a
    // failure, but the test goes on with whatever was collected.
    Outcome exec(const QString& program, const QStringList& args,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    Outcome exec(const QStringList& args) { return exec(cli(), args); }
    QTemporaryDir dir;
};

TEST_F(CliTest, ReadsATextWithLineNumbersIntoAWav)
{
    const QString text = write("in.txt", "Hello there.\r\nThis is the second line.\r\n");
    // LINENO=ON makes the reading need a second voice, VOICE3, for the line numbers; without it
    // the check before the reading refuses the settings. AUDIO_FORMAT1 belongs to VOICE1 and
    // differs from eSpeak's own 22 kHz mono, so the rate and channels checked below can come only
    // from the settings.
    const QString ini =
        write("s.ini", "[File]\r\nLINENO=ON\r\n[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n"
                       "VOICE3=Flite slt (US English, Female)\r\nAUDIO_FORMAT1=16kHz 16 Bit Stereo\r\n");
    const QString wav = dir.filePath("out.wav");
    QProcess p;
    p.start(cli(), {"read", text, "--settings", ini, "--wav", wav});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The stream takes the body voice's format.
    const WavSound w = readWav(wav);
    EXPECT_EQ(w.info.samplerate, 16000);
    EXPECT_EQ(w.info.channels, 2);
    EXPECT_GT(w.seconds(), 2.0);
    // A valid header with silent samples would pass the length check, so the loudness is tested as
    // well.
    EXPECT_GT(w.rms(), 300.0);
}

TEST_F(CliTest, RefusedChecksAndMissingFilesEndWithCode1)
{
    const QString text = write("in.txt", "x");
    struct Case {
        QStringList args;
        const char* message;
    };
    // Each case is stopped before any reading starts. An empty settings file is accepted as a file
    // but names no body voice, while a settings file that does not exist is an error of its own
    // and is not replaced by defaults.
    const std::vector<Case> cases = {
        {{"read", text, "--settings", write("none.ini", "")}, "本文の読み上げに使う声を指定してください"},
        {{"read", dir.filePath("missing.txt"), "--voice", "eSpeak NG Japanese"},
         "入力テキスト・ファイルが存在しません"},
        {{"read", text, "--settings", dir.filePath("nowhere.ini")}, "no such settings file"},
        {{"bogus"}, "unknown command"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(cli(), c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QString::fromUtf8(c.message)))
            << c.args.join(' ').toStdString();
    }
}

// The advice to name voices follows a refusal about a voice, and no other.
TEST_F(CliTest, OnlyAMissingVoiceBringsTheAdviceToNameVoices)
{
    const QString text = write("in.txt", "x");
    struct Case {
        const char* settings;
        const char* message;
        bool advice;
    };
    // The second case has a body voice but none for the line numbers it turns on. The third has
    // its voice and fails on the condition for comment lines, so advice about voices would mislead
    // there.
    const Case cases[] = {
        {"", "本文の読み上げに使う声を指定してください", true},
        {"[File]\r\nLINENO=ON\r\n[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n",
         "行番号の読み上げに使う声を指定してください", true},
        {"[File]\r\nCOMMENT=ON\r\nIN_CMNT=NONE\r\n[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n",
         "コメント行の条件を指定してください", false},
    };
    for (const Case& c : cases) {
        const Outcome o = exec({"read", text, "--settings", write("s.ini", c.settings)});
        EXPECT_EQ(o.code, 1) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        // Comparing two booleans checks both directions: the advice must be present where it is
        // expected and absent where it is not.
        EXPECT_EQ(o.err.find("name the voices") != std::string::npos, c.advice) << o.err;
    }
}

TEST_F(CliTest, ExistingWavIsKeptUnlessTheQuestionIsAnsweredYes)
{
    const QString text = write("in.txt", "Hi.");
    // The old content is deliberately no WAV data, so any write by the program would show in the
    // byte comparison below.
    const QString wav = write("out.wav", "keep me");
    const QStringList args = {"read", text, "--voice", "eSpeak NG English (America)", "--wav", wav};
    QProcess no;
    // No answer is ever written to the program's standard input. The run has to end by itself with
    // code 1 and must not take the silence for a yes.
    no.start(cli(), args);
    ASSERT_TRUE(no.waitForFinished(30000));
    EXPECT_EQ(no.exitCode(), 1);
    QFile kept(wav);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    QProcess yes;
    // This run relies on the first one having left the file in place: --yes has to answer the
    // question that was refused before. A frame count above zero shows that the text bytes were
    // replaced by sound.
    yes.start(cli(), args + QStringList{"--yes"});
    ASSERT_TRUE(yes.waitForFinished(30000));
    EXPECT_EQ(yes.exitCode(), 0);
    EXPECT_GT(readWav(wav).info.frames, 0);
}

TEST_F(CliTest, InterruptStopsTheReadingLeavesAValidWavAndNamesTheLineReached)
{
    // 3000 lines give far more sound than can be rendered before the signal arrives, so the stop
    // falls inside the reading and not after its end.
    std::string long_text;
    for (int i = 0; i < 3000; ++i)
        long_text += "Line " + std::to_string(i) + " of a long text that takes a while to render.\r\n";
    const QString text = write("long.txt", long_text);
    const QString wav = dir.filePath("long.wav");
    QProcess p;
    p.start(cli(), {"read", text, "--voice", "eSpeak NG English (America)", "--wav", wav});
    ASSERT_TRUE(p.waitForStarted());
    // Wait until the reading has written something, then press Ctrl+C.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(wav).size() > 200000; })) << QFileInfo(wav).size();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    // A program that leaves SIGINT to its default action is ended by the signal, which QProcess
    // reports as CrashExit. NormalExit shows that the signal was handled and the program closed
    // its file itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << "a stop ends the reading with success";
    // More than four seconds of lines of about three: the second line at least was reached.
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The message holds the line number twice, once as the place of the stop and once as the value
    // for --from-line. Both are captured so they can be compared: whoever continues must begin
    // again at the line that was cut off. MultilineOption lets ^ and $ match around this one line
    // of a longer standard error.
    const QRegularExpressionMatch stopped =
        QRegularExpression("^orvel-cli: (\\d+)行目で中止しました（--from-line (\\d+) で続きから読めます）$",
                           QRegularExpression::MultilineOption)
            .match(err);
    ASSERT_TRUE(stopped.hasMatch()) << err.toStdString();
    EXPECT_EQ(stopped.captured(1), stopped.captured(2));
    EXPECT_GE(stopped.captured(1).toInt(), 2);
    EXPECT_LT(stopped.captured(1).toInt(), 3000);
    const WavSound w = readWav(wav);
    EXPECT_GT(w.info.frames, 0);
    // The header counts exactly the samples in the file.
    EXPECT_EQ(QFileInfo(wav).size(), 44 + w.info.frames * 2);
    EXPECT_LT(w.seconds(), 3000 * 3.0) << "stopped before the end";
}

TEST_F(CliTest, AFullDiskStopsTheReadingWithItsCodeAndLeavesAValidWav)
{
    std::string lines;
    for (int i = 1; i <= 40; ++i)
        lines += "This is line number " + std::to_string(i) + " of a text that fills the disk.\r\n";
    const QString text = write("in.txt", lines);
    const QString wav = dir.filePath("out.wav");
    QProcess p;
    // The limit counts blocks of 512 bytes, so the WAV file may grow to 600 * 512 = 307200 bytes.
    // That is about 7 seconds of 16-bit mono at 22050 Hz, enough for the first lines but not for
    // all forty.
    startWithFileLimit(p, cli(), 600, {"read", text, "--voice", "eSpeak NG English (America)", "--wav", wav});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    // LastHResult is the same code as the 0x80070070 below, printed as a signed 32-bit number:
    // 0x80070070 is 2147942512, and less 2^32 that is -2147024784. The count of one shows that the
    // reading stops at the first failed line and does not repeat the error for the rest.
    EXPECT_EQ(err.count("SAPI 5.1: LastHResult = -2147024784"), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("orvel-cli: 0x80070070: There is not enough space on the disk."))
        << err.toStdString();
    EXPECT_TRUE(err.contains("行目でSpeakメソッドにエラーが発生しました")) << err.toStdString();
    EXPECT_TRUE(err.contains("orvel-cli: wrote " + wav)) << "it wrote part of the text";
    const WavSound w = readWav(wav);
    EXPECT_GT(w.seconds(), 1.0);
    // 44 bytes of header and 2 bytes for each mono sample. The header must have been brought up to
    // date after the failed write, or its count would not agree with the size of the file.
    EXPECT_EQ(QFileInfo(wav).size(), 44 + w.info.frames * 2) << "the header counts what is in the file";
    EXPECT_LE(QFileInfo(wav).size(), 600 * 512);
}

TEST_F(CliTest, WroteIsSaidOnlyAboutAFileTheReadingWrote)
{
    const QString text = write("in.txt", "Hi.\r\n");
    // An old WAV file that the refused overwrite question leaves alone.
    const QString old = dir.filePath("old.wav");
    {
        // The inner scope ends before the program runs. sf_close completes the header, so the
        // program finds a finished WAV file of one second: 8000 samples at 8000 Hz.
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(QFile::encodeName(old).constData(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        const std::vector<short> second(8000, 100);
        sf_write_short(f, second.data(), sf_count_t(second.size()));
        sf_close(f);
    }
    const QString voice = "eSpeak NG English (America)";
    QProcess refused;
    // Without --yes and without an answer the overwrite is refused. The file at the path is a good
    // WAV file, but this run did not write it, so the message must not claim it.
    refused.start(cli(), {"read", text, "--voice", voice, "--wav", old});
    ASSERT_TRUE(refused.waitForFinished(30000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_FALSE(QString::fromUtf8(refused.readAllStandardError()).contains("wrote"));

    // A disk full from the start: the file the reading created goes again, one that was there stays.
    const QString fresh = dir.filePath("fresh.wav");
    // With a limit of 0 blocks not even the header can be written. --yes is needed for the old
    // file, since the run would otherwise end at the question and never reach the failing open.
    for (const QString& target : {fresh, old}) {
        QProcess full;
        startWithFileLimit(full, cli(), 0, {"read", text, "--voice", voice, "--wav", target, "--yes"});
        ASSERT_TRUE(full.waitForFinished(30000));
        const QString err = QString::fromUtf8(full.readAllStandardError());
        EXPECT_EQ(full.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("FileStreamオブジェクトがオープンできません")) << err.toStdString();
        EXPECT_FALSE(err.contains("wrote")) << err.toStdString();
        // After the failure fresh.wav must be gone and old.wav must still be there. One comparison
        // covers both rounds of the loop.
        EXPECT_EQ(QFile::exists(target), target == old);
    }
}

// The Japanese texts of other systems sound as the UTF-8 text does, and the
// reader says once which character set it took.
TEST_F(CliTest, ShiftJisAndEucJpTextsAreReadAsTheUtf8TextAndSaySo)
{
    struct Result {
        int code;
        double seconds;
        QString err;
    };
    // Renders a text and gives back the length of the sound. A WAV file that could not be read has
    // a sample rate of 0, and the length is then taken as 0.0 so that no division by that rate
    // takes place.
    const auto readInto = [&](const QString& text, const QString& wav) {
        QProcess p;
        p.start(cli(), {"read", text, "--voice", "eSpeak NG Japanese", "--wav", wav});
        EXPECT_TRUE(p.waitForFinished(60000));
        const WavSound w = readWav(wav);
        return Result{p.exitCode(), w.info.samplerate ? w.seconds() : 0.0,
                      QString::fromUtf8(p.readAllStandardError())};
    };
    const Result utf8 = readInto(write("utf8.txt", EncodedTexts::kUtf8), dir.filePath("utf8.wav"));
    ASSERT_EQ(utf8.code, 0) << utf8.err.toStdString();
    // A floor for the reference length. If the UTF-8 reading were empty, the comparisons below
    // would accept two other empty readings as equal.
    ASSERT_GT(utf8.seconds, 2.0);
    EXPECT_FALSE(utf8.err.contains("として読みます")) << utf8.err.toStdString();

    const std::pair<const char*, std::string> texts[] = {{"Shift-JIS (CP932)", EncodedTexts::kSjis},
                                                         {"EUC-JP", EncodedTexts::kEuc}};
    for (const auto& [name, bytes] : texts) {
        const QString text = write("legacy.txt", bytes);
        const Result r = readInto(text, dir.filePath(QString("%1.wav").arg(name)));
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // The same characters give the same sound, so the lengths may differ by 0.05 seconds at
        // most. Bytes taken for the wrong character set would be spoken as other text and give
        // another length.
        EXPECT_NEAR(r.seconds, utf8.seconds, 0.05) << name;
        // The note has to be the first thing on standard error and to come once for the file, not
        // once for each line. It names the file with its path, as a reading may be started from a
        // script.
        const QString note = "orvel-cli: " + text + ": " + name + " として読みます\n";
        EXPECT_TRUE(r.err.startsWith(note)) << r.err.toStdString();
        EXPECT_EQ(r.err.count("として読みます"), 1) << r.err.toStdString();
    }
}

TEST_F(CliTest, FileWithNulBytesEndsWithCode1AndWritesNothing)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string of all 8 bytes. A plain literal passed as a C string would
    // end at the first NUL, after 4 bytes, and the file would hold nothing of what is tested.
    const QString text = write("binary.txt", "PK\x03\x04\0\0\x08\0"s);
    const QString wav = dir.filePath("binary.wav");
    QProcess p;
    p.start(cli(), {"read", text, "--voice", "eSpeak NG Japanese", "--wav", wav});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(err.contains(text + " はNULバイトを含むため、テキストとして読めません")) << err.toStdString();
    EXPECT_FALSE(err.contains("wrote")) << err.toStdString();
    // The refusal comes before the output is opened, or leaves no trace of it: not even an empty
    // WAV file may remain.
    EXPECT_FALSE(QFile::exists(wav));
}

TEST_F(CliTest, InterruptEndsAWaitForAPipeAndLeavesAValidWav)
{
    const QString fifo = dir.filePath("in.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The test keeps the pipe open for writing and says nothing: the reader waits for a line.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    // On Linux, opening a FIFO for reading and writing returns at once, where opening it for
    // writing alone would wait for a reader. As this end stays open, the program sees neither data
    // nor an end of file and really has to wait.
    ASSERT_GE(writer, 0);
    const QString wav = dir.filePath("pipe.wav");
    QProcess p;
    p.start(cli(), {"read", fifo, "--voice", "eSpeak NG English (America)", "--wav", wav});
    ASSERT_TRUE(p.waitForStarted());
    // The WAV header is written once the reading has begun.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(wav).size() >= 44; })) << QFileInfo(wav).size();
    ::kill(pid_t(p.processId()), SIGINT);
    // The result is kept and asserted later, because a failed ASSERT leaves the test at once. The
    // pipe has to be closed and a hanging program killed first, or both would outlive the check.
    const bool ended = p.waitForFinished(30000);
    ::close(writer);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "Ctrl+C did not end the wait";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err;
    EXPECT_NE(err.find("orvel-cli: 1行目で中止しました"), std::string::npos) << "no line came: begin at 1\n"
                                                                             << err;
    // The file may hold no samples, as no line was ever read. What counts is that libsndfile
    // accepts the header, so the file is opened directly. SF_INFO has to be zeroed before an open
    // for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(wav).constData(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f)
        sf_close(f);
}

TEST_F(CliTest, HelpAndVersionAnswerOnStandardOutputWithCode0)
{
    const QString text = write("in.txt", "Hi.\r\n");
    const QString wav = dir.filePath("never.wav");
    // One command line with a piece of text its usage must show and one that belongs to another
    // command. nullptr in notShown means that nothing is checked for absence.
    struct Case {
        QStringList args;
        const char* shows;
        const char* notShown;
    };
    // --help wins wherever it stands, even after a complete read command that could have been
    // carried out. For a single command the usage shrinks to its own lines: "lexicon add --help"
    // shows the lines that change entries, but not "lexicon list".
    const std::vector<Case> cases = {
        {{"--help"}, "  orvel-cli read TEXT", nullptr},
        {{"-h"}, "  orvel-cli lexicon list", nullptr},
        {{"read", "--help"}, "--from-line N   starts at line N", "orvel-cli lexicon"},
        {{"read", text, "--wav", wav, "--help"}, "--from-line N", nullptr},
        {{"voices", "--help"}, "  orvel-cli voices\n", "orvel-cli outputs"},
        {{"outputs", "-h"}, "  orvel-cli outputs\n", "orvel-cli formats"},
        {{"formats", "--help"}, "  orvel-cli formats\n", "orvel-cli voices"},
        {{"lexicon", "--help"}, "  orvel-cli lexicon export FILE", "orvel-cli read"},
        {{"lexicon", "add", "--help"}, "  orvel-cli lexicon remove WORD", "lexicon list"},
        {{"lexicon", "import", "x.txt", "-h"}, "2 when an import left", "lexicon add"},
        {{"reading", "--help"}, "  orvel-cli reading TEXT...", "orvel-cli lexicon"},
    };
    for (const Case& c : cases) {
        const Outcome r = exec(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.code, 0) << what;
        // rfind with position 0 can match only at the very start, so this is a test for the
        // beginning of the text and does not search the rest.
        EXPECT_EQ(r.out.rfind("usage:\n", 0), 0u) << what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << what << "\n" << r.out;
        if (c.notShown) {
            EXPECT_EQ(r.out.find(c.notShown), std::string::npos) << what << "\n" << r.out;
        }
        EXPECT_EQ(r.err, "") << what;
    }
    EXPECT_FALSE(QFile::exists(wav)) << "--help reads nothing";
    EXPECT_NE(exec({"--help"}).out.find("1 on failure or a wrong command line"), std::string::npos);

    // The version is answered after any of these command lines, also after incomplete ones such as
    // a bare "lexicon" or "reading", which would otherwise be usage errors.
    for (const QStringList& command : {QStringList{}, QStringList{"read", text}, QStringList{"voices"},
                                       QStringList{"outputs"}, QStringList{"formats"}, QStringList{"lexicon"},
                                       QStringList{"lexicon", "list"}, QStringList{"reading"}}) {
        const Outcome r = exec(command + QStringList{"--version"});
        EXPECT_EQ(r.code, 0) << command.join(' ').toStdString();
        // ORVEL_VERSION must be a string literal, as the compiler joins it here with the literals
        // on either side.
        EXPECT_EQ(r.out, "orvel-cli " ORVEL_VERSION "\n") << command.join(' ').toStdString();
        EXPECT_EQ(r.err, "");
    }
}

// Four lines, the first two passed over: what is written is the reading of the last two.
TEST_F(CliTest, FromLineReadsTheRestOfTheText)
{
    const std::string tail = "Seven eight nine.\r\nTen eleven twelve.\r\n";
    const QString text = write("in.txt", "One two three.\r\nFour five six.\r\n" + tail);
    const QString tailText = write("tail.txt", tail);
    // The WAV file is named after the input and the options, for example "in--from-line3.wav".
    // Each run gets a name of its own, so none stops at the question whether to overwrite.
    const auto render = [&](const QString& input, const QStringList& more) {
        const QString wav = dir.filePath(QFileInfo(input).baseName() + more.join("") + ".wav");
        const Outcome r =
            exec(QStringList{"read", input, "--voice", "eSpeak NG English (America)", "--wav", wav} + more);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("行目はありません"), std::string::npos) << r.err;
        return readWav(wav).seconds();
    };
    const double whole = render(text, {});
    const double fromThree = render(text, {"--from-line", "3"});
    // Two checks together: the sound has the length of the last two lines read on their own, and
    // it is more than a second shorter than the whole, so the first two lines were really passed
    // over.
    EXPECT_NEAR(fromThree, render(tailText, {}), 0.05);
    EXPECT_LT(fromThree, whole - 1.0);
    EXPECT_NEAR(render(text, {"--from-line", "1"}), whole, 0.05);
}

// read --aozora off says the ruby and the notes as well: a longer reading.
TEST_F(CliTest, AozoraOffReadsTheSignsAsText)
{
    // The line has both kinds of signs: 《わがはい》 gives the reading of the word before it, and ［＃…］
    // is a note about the layout. Neither is spoken as text while the signs are understood.
    const QString text =
        write("in.txt", "吾輩《わがはい》は猫である。［＃「吾輩は猫である」は大見出し］\r\n");
    const auto render = [&](const QString& aozora) {
        const QString wav = dir.filePath("out-" + aozora + ".wav");
        const Outcome r =
            exec({"read", text, "--voice", "eSpeak NG Japanese", "--wav", wav, "--aozora", aozora});
        EXPECT_EQ(r.code, 0) << r.err;
        return readWav(wav).seconds();
    };
    const double on = render("on");
    EXPECT_GT(on, 0.5);
    // With the signs off, the reading in brackets and the whole note about the heading are spoken
    // too, which takes well over the extra second asked for.
    EXPECT_GT(render("off"), on + 1.0);
}

TEST_F(CliTest, FromLinePastTheEndReadsNothingAndSaysSo)
{
    // The last line has no line end and still counts, so the message must speak of 3 lines.
    const QString text = write("in.txt", "One.\r\nTwo.\r\nThree.");
    const QString wav = dir.filePath("out.wav");
    const Outcome r =
        exec({"read", text, "--voice", "eSpeak NG English (America)", "--wav", wav, "--from-line", "10"});
    // A start past the end is told but is no failure. The output is still made: a sample rate
    // above 0 shows a readable header, and the frame count shows that nothing was spoken.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("orvel-cli: テキストは3行で、10行目はありません\n"), std::string::npos) << r.err;
    const WavSound w = readWav(wav);
    EXPECT_GT(w.info.samplerate, 0) << "a valid, empty WAV file";
    EXPECT_EQ(w.info.frames, 0);
}

TEST_F(CliTest, FromLineWithoutALineNumberIsAUsageErrorWithCode1)
{
    const QString text = write("in.txt", "One.\r\n");
    const QString wav = dir.filePath("never.wav");
    // Below the smallest line number, no number at all, a fraction, an empty value, and
    // 99999999999, which is larger than the 2147483647 a 32-bit int can hold. Each is quoted back
    // in the message as it was given.
    for (const char* n : {"0", "-2", "x", "3.5", "", "99999999999"}) {
        const Outcome r =
            exec({"read", text, "--voice", "eSpeak NG English (America)", "--wav", wav, "--from-line", n});
        EXPECT_EQ(r.code, 1) << n;
        EXPECT_NE(r.err.find("orvel-cli: --from-line takes a line number of 1 or more, not \"" +
                             std::string(n) + "\"\nusage:\n  orvel-cli read TEXT"),
                  std::string::npos)
            << r.err;
    }
    // With nothing after it, --from-line has no value to complain about, so it is refused as an
    // unexpected argument instead.
    const Outcome missing = exec({"read", text, "--wav", wav, "--from-line"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("unexpected argument --from-line"), std::string::npos) << missing.err;
    EXPECT_FALSE(QFile::exists(wav));
}

// A Shift-JIS terminal: the locale is made for the test, as few systems have one.
TEST_F(CliTest, EverythingIsWrittenInTheLocalesCharacterSet)
{
    const QString locales = dir.filePath("locales");
    QDir().mkpath(locales);
    QProcess localedef;
    localedef.start("localedef", {"-f", "SHIFT_JIS", "-i", "ja_JP", locales + "/ja_JP.SJIS"});
    localedef.waitForFinished(60000);
    // The file made is what decides, not the exit code of localedef. This also covers a system
    // without localedef, where the process never starts and the test is skipped.
    if (!QFile::exists(locales + "/ja_JP.SJIS/LC_CTYPE"))
        GTEST_SKIP() << "localedef cannot make a Shift-JIS locale here";
    QProcessEnvironment sjis = QProcessEnvironment::systemEnvironment();
    sjis.insert("XDG_DATA_HOME", dir.filePath("data"));
    // The copy is taken after the data folder is set and before the locale is, so both
    // environments share one user lexicon and differ in the character set alone.
    QProcessEnvironment utf8 = sjis;
    // LOCPATH tells the C library where to look for compiled locales, which lets it find the one
    // just made without installing it. LC_ALL then takes precedence over the other locale
    // variables.
    sjis.insert("LOCPATH", locales);
    sjis.insert("LC_ALL", "ja_JP.SJIS");
    utf8.insert("LC_ALL", "C.UTF-8");

    // A message of the reporter, with the name of a file in the locale's characters.
    const Outcome missing =
        exec(cli(), {"read", dir.filePath("none.txt"), "--voice", "eSpeak NG Japanese"}, sjis);
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find(shiftJis("[エラー] 入力テキスト・ファイルが存在しません")), std::string::npos)
        << missing.err;

    // What reading prints, for a file and for an argument, both in Shift-JIS.
    const QString file = write("in.txt", shiftJis("東京へ行きます。\r\n"));
    EXPECT_EQ(exec(cli(), {"reading", "--file", file}, sjis).out, shiftJis("トーキョーエ イキマス.\n"));
    // Shift-JIS bytes cannot go through a QString argument unchanged, as QProcess encodes
    // arguments in the character set of the test itself. They are put in a file instead, and the
    // shell places them on the command line with cat; $0 is the program and $1 the file.
    const QString argument = write("arg.txt", shiftJis("1月5日"));
    const Outcome fromArgument =
        exec("/bin/sh", {"-c", "exec \"$0\" reading \"$(cat \"$1\")\"", cli(), argument}, sjis);
    EXPECT_EQ(fromArgument.out, shiftJis("イチガツ イツカ\n")) << fromArgument.err;

    // A character Shift-JIS lacks keeps its place as '?'; under UTF-8 every byte is as it was.
    write("data/orvel/lexicon.txt", "orvel-lexicon 1\n411\t1000\t𠮷野家\tヨシノヤ\n");
    EXPECT_EQ(exec(cli(), {"lexicon", "list"}, sjis).out, shiftJis("?野家\t名詞\tヨシノヤ\n"));
    // 𠮷 is one character made of two UTF-16 units, and the Shift-JIS output above has a single '?'
    // for it. The same entry comes out whole here, so the replacement happens at the output and
    // does not touch the lexicon.
    EXPECT_EQ(exec(cli(), {"lexicon", "list"}, utf8).out, "𠮷野家\t名詞\tヨシノヤ\n");

    // The usage, with its Japanese words.
    const Outcome usage = exec(cli(), {"lexicon", "--help"}, utf8);
    // Without this check a usage with no Japanese words would pass the next comparison trivially,
    // since plain ASCII is the same in both character sets.
    ASSERT_NE(usage.out.find("名詞"), std::string::npos);
    EXPECT_EQ(exec(cli(), {"lexicon", "--help"}, sjis).out, shiftJis(usage.out));
}

} // namespace

// The lexicon commands on a user lexicon of the test's own.
class CliLexiconTest : public CliTest {
protected:
    struct Result {
        int code;
        std::string out, err;
    };
    // Runs a lexicon command with XDG_DATA_HOME inside the temporary folder. The lexicon of
    // whoever runs the tests is thus neither read nor changed, while runs within one test share
    // the file data/orvel/lexicon.txt and build on each other.
    Result run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(cli(), QStringList{"lexicon"} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
};

TEST_F(CliLexiconTest, AddListRemoveAnswerWithTheirExitCodes)
{
    // The order matters: the second step finds the word the first one added and still succeeds.
    // Success and failure both explain themselves on standard error, which leaves standard output
    // to the lists.
    struct Step {
        QStringList args;
        int code;
        const char* err; // part of the message on standard error
    } steps[] = {
        {{"add", "東京", "名詞", "トーキョー"}, 0, "added to"},
        {{"add", "東京", "名詞", "トーキョー"}, 0, "already in"},
        {{"add", "Debian", "Noun", "d eh 1 b iy ax n", "--lang", "409"}, 0, "added to"},
        {{"add", "猫", "名詞", "neko"}, 1, "not a pronunciation Japanese can use"},
        {{"add", " ", "名詞", "ネコ"}, 1, "blank"},
        {{"add", "猫\tネコ", "名詞", "ネコ"}, 1, "a word cannot hold a TAB or a line break"},
        {{"add", "猫\n", "名詞", "ネコ"}, 1, "a word cannot hold a TAB or a line break"},
        {{"add", "猫", "動物", "ネコ"}, 1, "unknown part of speech"},
        {{"add", "猫", "名詞"}, 1, "usage"},
        {{"list", "--lang", "de"}, 1, "unknown language"},
        {{"remove", "京都", "名詞", "キョート"}, 1, "no such entry"},
        {{"frobnicate"}, 1, "unknown lexicon command"},
    };
    for (const Step& s : steps) {
        const Result r = run(s.args);
        EXPECT_EQ(r.code, s.code) << s.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(s.err), std::string::npos) << r.err;
    }
    // Of all the steps above just one Japanese and one English entry may remain, so the refused
    // ones left nothing behind. Without --lang the Japanese entries are listed, with 409 the
    // English ones.
    EXPECT_EQ(run({"list"}).out, "東京\t名詞\tトーキョー\n");
    EXPECT_EQ(run({"list", "--lang", "409"}).out, "Debian\tNoun\td eh 1 b iy ax n\n");
    EXPECT_EQ(run({"remove", "東京", "名詞", "トーキョー"}).code, 0);
    EXPECT_EQ(run({"list"}).out, "");
    // The application lexicon is a separate list: it still has its entries although the user
    // lexicon is now empty.
    EXPECT_NE(run({"list", "--application"}).out.find("小鳥遊\t名詞\tタカナシ\n"), std::string::npos);

    // A lexicon file that cannot be parsed is reported and left as it is.
    const QString junk = write("data/orvel/lexicon.txt", "my own notes\n");
    const Result r = run({"add", "猫", "名詞", "ネコ"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot be parsed"), std::string::npos) << r.err;
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Adding a word rewrites the lexicon, which would destroy a file that was not understood. The
    // bytes must therefore be the same as before the failed command.
    EXPECT_EQ(f.readAll(), QByteArray("my own notes\n"));
}

TEST_F(CliLexiconTest, ExportAndImportUseTheLexiconTextFile)
{
    ASSERT_EQ(run({"add", "犬", "名詞", "イヌ"}).code, 0);
    ASSERT_EQ(run({"add", "走る", "動詞", "ハシル"}).code, 0);
    const QString file = dir.filePath("words.txt");
    EXPECT_EQ(run({"export", file}).code, 0);
    QFile exported(file);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The exported file has no header line, its fields are separated by TABs and its lines end in
    // CR LF, in the order in which the words were added.
    EXPECT_EQ(exported.readAll().toStdString(), "犬\t名詞\tイヌ\r\n走る\t動詞\tハシル\r\n");

    // Three good lines, an empty one, one with a single TAB and one the converter refuses.
    const QString in =
        write("in.txt", "鳥\t名詞\tトリ\r\n\r\n魚\tサカナ\n亀\t名詞\tkame\n馬\t謎\tウマ\r\n犬\t名詞\tイヌ");
    const Result r = run({"import", in});
    // Code 2 says that the import ran but left lines out. A file that cannot be opened gives code
    // 1, as seen below.
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("entered 3 of 6 lines"), std::string::npos) << r.err;
    // 犬 was the first word added and is in the import again. It appears once and now stands last,
    // so entering a known word through an import moves it to the end.
    EXPECT_EQ(run({"list"}).out, "走る\t動詞\tハシル\n鳥\t名詞\tトリ\n馬\t未定義\tウマ\n犬\t名詞\tイヌ\n");
    EXPECT_EQ(run({"import", dir.filePath("missing.txt")}).code, 1);
    EXPECT_EQ(run({"export", file, "--lang", "409"}).code, 0) << "nothing to write is no failure";
}

TEST_F(CliLexiconTest, AWordAddedIsHeardInTheNextReadingAndGoneWhenRemoved)
{
    const QString text = write("in.txt", "The cat sat.\n");
    const QString ini = write("s.ini", "[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n");
    // Renders the same sentence with whatever the user lexicon holds at that moment. It uses the
    // same data folder as run, which is how a word added there reaches this separate process. An
    // unreadable WAV file counts as 0.0 seconds.
    const auto seconds = [&](const char* name) {
        const QString wav = dir.filePath(name);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(cli(), {"read", text, "--settings", ini, "--wav", wav});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const WavSound w = readWav(wav);
        return w.info.samplerate ? w.seconds() : 0.0;
    };
    const double plain = seconds("plain.wav");
    ASSERT_EQ(run({"add", "cat", "Noun", "k ae 1 t ax l ow g", "--lang", "409"}).code, 0);
    const double changed = seconds("changed.wav");
    EXPECT_GT(changed, plain + 0.2) << "catalogue is longer than cat";
    ASSERT_EQ(run({"remove", "cat", "Noun", "k ae 1 t ax l ow g", "--lang", "409"}).code, 0);
    // Back to the first length within 0.05 seconds: the removed pronunciation has no effect that
    // outlasts its entry.
    EXPECT_NEAR(seconds("again.wav"), plain, 0.05);
}

// orvel-cli reading: what the engine is given, one line for each input line.
class CliReadingTest : public CliLexiconTest {
protected:
    // Uses the data folder of run, so words added with run change what is printed here. Options
    // such as --file and --voice are passed on in args.
    Result reading(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(cli(), QStringList{"reading"} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
};

TEST_F(CliReadingTest, PrintsOneLineForEachLineOfTheTextsAndTheFile)
{
    const QString file = write("in.txt", "東京へ行きます。\r\n\r\n1月5日\n");
    // The texts come out in the order of the command line. The second argument holds a line break
    // and counts as two lines, and the file has three, one of them empty, so the output is 1 + 2 +
    // 3 = 6 lines.
    const Result r = reading({"今日は良い天気です", "はい、わかりました\nABCです", "--file", file});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "キョーワ ヨイ テンキデス\nハイ, ワカリマシタ\nエー ビー シーデス\n"
                     "トーキョーエ イキマス.\n\nイチガツ イツカ\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliReadingTest, FileInAnotherCharacterSetIsShownAsTheUtf8Text)
{
    const Result utf8 = reading({"--file", write("utf8.txt", EncodedTexts::kUtf8)});
    ASSERT_EQ(utf8.code, 0) << utf8.err;
    // Pins the first line to a known reading. The comparison with the Shift-JIS file below shows
    // merely that two outputs are equal, which two wrong ones could be as well.
    EXPECT_EQ(utf8.out.substr(0, utf8.out.find('\n')), "ワガハイワ ネコデアル.");
    EXPECT_EQ(utf8.err, "");
    const QString file = write("sjis.txt", EncodedTexts::kSjis);
    const Result sjis = reading({"--file", file});
    EXPECT_EQ(sjis.out, utf8.out);
    EXPECT_EQ(sjis.err, "orvel-cli: " + file.toStdString() + ": Shift-JIS (CP932) として読みます\n");
}

TEST_F(CliReadingTest, MarkupIsReadWithXmlOnly)
{
    const QString markup = QStringLiteral("<pron sym=\"サテ\"/>それでは<silence msec=\"300\"/>");
    // An empty pron element is spoken from its sym alone, and a silence, which has no sound to
    // spell, is shown by its length in brackets.
    EXPECT_EQ(reading({markup, "--xml"}).out, "サテ ソレデワ [300 ms]\n");
    const Result plain = reading({markup});
    EXPECT_EQ(plain.code, 0);
    // Without --xml the tags are text like any other: "pron" said as a word, no silence.
    EXPECT_EQ(plain.out.rfind("プロン シム イコール サテ", 0), 0u) << plain.out;
    EXPECT_EQ(plain.out.find("ms]"), std::string::npos) << plain.out;
}

// Aozora Bunko's signs are read as the text means them unless --aozora off.
TEST_F(CliReadingTest, AozoraSignsAreReadAsMeantUnlessTurnedOff)
{
    const QString line = QStringLiteral("吾輩《わがはい》は猫である。［＃改ページ］");
    EXPECT_EQ(reading({line}).out, "ワガハイワ ネコデアル.\n");
    EXPECT_EQ(reading({line, "--aozora", "on"}).out, "ワガハイワ ネコデアル.\n");
    const Result off = reading({line, "--aozora", "off"});
    EXPECT_EQ(off.code, 0) << off.err;
    // The word is said from the dictionary and then once more from the ruby in its brackets, so
    // ワガハイ comes twice.
    EXPECT_EQ(off.out.rfind("ワガハイ ワガハイ ワ", 0), 0u) << off.out;
    EXPECT_EQ(reading({line, "--aozora", "maybe"}).code, 1);
    // The pron tag before the ruby, the ruby before the lexicons.
    ASSERT_EQ(run({"add", "吾輩", "名詞", "ミケ"}).code, 0);
    // The user lexicon now says ミケ for 吾輩, yet the ruby in the text still decides. The next check
    // puts a pron tag around the word, and the tag wins over the ruby.
    EXPECT_EQ(reading({line}).out, "ワガハイワ ネコデアル.\n");
    EXPECT_EQ(reading({"<pron sym=\"オレ\">吾輩</pron>《わがはい》は猫", "--xml"}).out, "オレ ワ ネコ\n");
}

TEST_F(CliReadingTest, OtherVoicesGetTheirNormalisedTextAndEveryLexiconCounts)
{
    const QStringList english{"--voice", "eSpeak NG English (America)"};
    // This has to run before "cat" is added below, since it shows that an English voice gets the
    // sentence as text as long as no lexicon has an entry for it.
    EXPECT_EQ(reading(QStringList{"The cat sat."} + english).out, "The cat sat.\n");
    // The application lexicon, then a word of the user's own.
    EXPECT_EQ(reading({"小鳥遊さん"}).out, "タカナシサン\n");
    ASSERT_EQ(run({"add", "猫", "名詞", "ミケ"}).code, 0);
    ASSERT_EQ(run({"add", "cat", "Noun", "k ae 1 t ax l ow g", "--lang", "409"}).code, 0);
    EXPECT_EQ(reading({"猫です"}).out, "ミケデス\n");
    // A word with an English entry is replaced by its phonemes between slashes, and the rest of
    // the sentence stays text. The Japanese entry added alongside plays no part here.
    EXPECT_EQ(reading(QStringList{"The cat sat."} + english).out, "The /k ae 1 t ax l ow g/ sat.\n");
}

TEST_F(CliReadingTest, MistakesEndWithCode1)
{
    struct Case {
        QStringList args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, "usage"},
        {{"猫", "--voice", "No Such Voice"}, "voice \"No Such Voice\" is not installed"},
        {{"--file", dir.filePath("missing.txt")}, " が開けません"},
        {{"猫", "--loud"}, "unexpected argument --loud"},
    };
    for (const Case& c : cases) {
        const Result r = reading(c.args);
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Standard output stays empty on a mistake, so a script that reads it never takes a
        // message for a reading.
        EXPECT_EQ(r.out, "");
    }
}

namespace {

// A sanitized program reserves terabytes of address space: it runs without the limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The test of __has_feature stands in a nested #if because a compiler without it could not parse
// the call, even behind a defined() in the same expression.
#define ORVEL_TEST_SANITIZED 1
#endif
#endif
#ifdef ORVEL_TEST_SANITIZED
// An empty prefix leaves the shell command below in one form for both kinds of build.
const QString kAddressSpaceLimit;
#else
// ulimit -v counts in units of 1024 bytes, so the limit is 1024000000 bytes. That is just under
// the 1073741824 bytes of the test files, so a program that loads or maps one of them whole cannot
// succeed.
const QString kAddressSpaceLimit = QStringLiteral("ulimit -v 1000000; ");
#endif

// The reading of a file as read reads it: line by line through the same
// reader, so a huge file or a device costs no more memory than a line, and a
// file that is no text or has a line too long is refused with read's message.
// reading runs under a 1 GB address space limit: what reads a whole gigabyte
// into memory fails there at once.
TEST_F(CliReadingTest, FileIsReadLineByLineWithTheLimitsAndMessagesOfRead)
{
    const QString sparse = write("sparse.txt", "");
    // truncate extends the file to 1 GiB without writing data. The added part reads as zero bytes
    // and takes next to no space on disk, which makes so large a file cheap to test with.
    ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), 1LL << 30), 0);
    const QString longLine = write("long.txt", std::string(4096, 'x'));
    ASSERT_EQ(::truncate(QFile::encodeName(longLine).constData(), 1LL << 30), 0);
    const QString missing = dir.filePath("missing.txt");
    struct Case {
        QString file;
        QString error; // the reporter's message, as read shows it too
        // False for the missing file, as read finds out earlier that its input does not exist and
        // says so in words of its own.
        bool alsoRead;
    };
    const std::vector<Case> cases = {
        {sparse, "[エラー] " + sparse + " はNULバイトを含むため、テキストとして読めません", true},
        {"/dev/zero", "[エラー] /dev/zero はNULバイトを含むため、テキストとして読めません", true},
        {longLine, "[エラー] " + longLine + "の1行目で4Kバイトを超える行が見つかったため処理を中止します",
         true},
        {missing, "[エラー] " + missing + " が開けません", false},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    for (const Case& c : cases) {
        // $0 is the program and "$@" its arguments, so no path has to be quoted inside the script.
        // exec puts the program in the place of the shell, which hands on the limit and makes the
        // exit code the program's own.
        const Outcome r =
            exec("/bin/sh",
                 {"-c", kAddressSpaceLimit + "exec \"$0\" \"$@\"", cli(), "reading", "--file", c.file}, env);
        EXPECT_EQ(r.code, 1) << c.file.toStdString() << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.file.toStdString();
        // The whole of standard error is compared, so a second message or a note on the character
        // set would fail the test. For read below it is enough that the same line appears among
        // others.
        EXPECT_EQ(r.err, c.error.toStdString() + "\n") << c.file.toStdString();
        if (c.alsoRead) {
            const QString wav = dir.filePath(QFileInfo(c.file).baseName() + ".wav");
            const Outcome read = exec({"read", c.file, "--voice", "eSpeak NG Japanese", "--wav", wav});
            EXPECT_EQ(read.code, 1);
            EXPECT_NE(read.err.find(c.error.toStdString() + "\n"), std::string::npos) << read.err;
        }
    }
}

TEST_F(CliReadingTest, Utf16FileIsShownAsTheUtf8Text)
{
    const Result utf8 = reading({"--file", write("utf8.txt", EncodedTexts::kUtf8)});
    ASSERT_EQ(utf8.code, 0) << utf8.err;
    // The same text in UTF-16 little-endian after its byte order mark.
    const QString text = QString::fromStdString(EncodedTexts::kUtf8);
    std::string utf16 = "\xff\xfe";
    for (const QChar c : text) {
        // A QChar is one UTF-16 unit, written low byte first: 猫, U+732B, becomes 2B 73. Characters
        // of two units need no special care, as their units are written one after the other.
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    const Result r = reading({"--file", write("utf16.txt", utf16)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, utf8.out);
    EXPECT_EQ(r.err, "");
}

// A --voice that names no installed voice is a wrong command line: nothing is
// read with another voice instead.
TEST_F(CliTest, VoiceThatNamesNoInstalledVoiceIsAWrongCommandLine)
{
    const QString text = write("in.txt", "Hi.\r\n");
    const QString wav = dir.filePath("never.wav");
    struct Case {
        QStringList args;
        std::string message;
        const char* usage;
    };
    const std::string hint = "; orvel-cli voices lists the installed voices\n";
    // An unknown name and an empty one have different messages, but both go on with the same hint
    // and the usage of the command that was given.
    const std::vector<Case> cases = {
        {{"read", text, "--wav", wav, "--voice", "No Such Voice"},
         "orvel-cli: voice \"No Such Voice\" is not installed" + hint,
         "usage:\n  orvel-cli read TEXT"},
        {{"read", text, "--wav", wav, "--voice", ""},
         "orvel-cli: --voice names no voice" + hint,
         "usage:\n  orvel-cli read TEXT"},
        {{"reading", "猫", "--voice", "No Such Voice"},
         "orvel-cli: voice \"No Such Voice\" is not installed" + hint,
         "usage:\n  orvel-cli reading TEXT"},
        {{"reading", "猫", "--voice", ""},
         "orvel-cli: --voice names no voice" + hint,
         "usage:\n  orvel-cli reading TEXT"},
    };
    for (const Case& c : cases) {
        const Outcome r = exec(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.code, 1) << what;
        // The message and the usage must stand at the start of standard error in this order, with
        // nothing before them.
        EXPECT_EQ(r.err.rfind(c.message + c.usage, 0), 0u) << what << "\n" << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_FALSE(QFile::exists(wav)) << what;
    }
    // Letter case aside, as the settings name voices.
    const Outcome read = exec({"read", text, "--wav", wav, "--voice", "espeak ng english (america)"});
    // The run is placed after the loop because it creates the very file whose absence the loop
    // checks.
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_GT(readWav(wav).info.frames, 0);
    const Outcome reading = exec({"reading", "The cat.", "--voice", "ESPEAK NG ENGLISH (AMERICA)"});
    EXPECT_EQ(reading.code, 0) << reading.err;
    EXPECT_EQ(reading.out, "The cat.\n");
}

// Standard output on a terminal of the test's own: a pseudo-terminal in raw
// mode, so that what the program writes arrives as it was written.
class Terminal {
public:
    Terminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // grantpt and unlockpt have to succeed before the other end can be opened. If any of the
        // three calls fails, m_slave stays at -1 and ready() answers false.
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        path = QString::fromLocal8Bit(::ptsname(m_master));
        // Held open, so that what is written stays readable after the program ends.
        m_slave = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (m_slave < 0 || ::tcgetattr(m_slave, &raw) != 0)
            return;
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    ~Terminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ready() const { return m_slave >= 0; }
    // What arrived since the last call.
    std::string drain()
    {
        // The master end does not block, so read fails as soon as nothing is waiting and the loop
        // ends. It should be called after the program has finished, or it may return part of the
        // output. What it returns is used up and does not come again.
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            all.append(buffer, size_t(n));
        return all;
    }

    QString path;

private:
    int m_master = -1;
    int m_slave = -1;
};

// Control characters from outside never reach the terminal as they are:
// messages show them as \xHH; data does on a terminal and stays exact in a pipe.
TEST_F(CliTest, ControlCharactersFromOutsideAreShownEscaped)
{
    const QString escape = QStringLiteral("\x1b[2J");
    const QString title = QStringLiteral("\x1b]0;owned\x07");
    const QString sjisFile = write("sjis" + title + ".txt", EncodedTexts::kSjis);
    // The name as a message has to show it: the escape and bell characters as \x1B and \x07,
    // everything else as it is.
    const QString shown = dir.filePath("sjis\\x1B]0;owned\\x07.txt");
    struct Case {
        QStringList args;
        QString message; // on standard error
    };
    const std::vector<Case> cases = {
        {{"read", write("in.txt", "Hi."), "--voice", "x" + escape + "y"},
         "orvel-cli: voice \"x\\x1B[2Jy\" is not installed"},
        {{"bogus" + escape}, "orvel-cli: unknown command bogus\\x1B[2J\n"},
        // C1 controls too; and a CR that would let a line overwrite itself.
        {{"reading", "猫", QStringLiteral("--loud\u009B2J\r")},
         "orvel-cli: unexpected argument --loud\\x9B2J\\x0D\n"},
        // A file name in a message of the reporter; its line breaks are the message's own.
        {{"reading", "--file", dir.filePath("no" + escape + ".txt")},
         "[エラー] " + dir.filePath("no\\x1B[2J.txt") + " が開けません\n"},
        // And in a note on the character set.
        {{"reading", "--file", sjisFile}, "orvel-cli: " + shown + ": Shift-JIS (CP932) として読みます\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = exec(c.args);
        const std::string what = QString(c.args.join(' ')).toStdString();
        EXPECT_NE(r.err.find(c.message.toStdString()), std::string::npos) << what << "\n" << r.err;
        // Looks through all of standard error, not just the expected message, for a raw escape,
        // bell or carriage return. The next check does the same for U+009B, which UTF-8 writes as
        // C2 9B.
        EXPECT_EQ(r.err.find_first_of("\x1b\x07\r"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << r.err;
    }

    // What the engine is given: exact in a pipe, escaped on a terminal (TABs and line ends kept).
    const QStringList args = {"reading", "a" + escape + "b", "--voice", "eSpeak NG English (America)"};
    // exec reads through a pipe, where the output is data for another program and must keep its
    // bytes.
    EXPECT_EQ(exec(args).out, "a\x1b[2Jb\n");
    Terminal terminal;
    ASSERT_TRUE(terminal.ready());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TERMINAL", terminal.path);
    // The shell opens the terminal as standard output in place of the pipe; standard error still
    // goes to the test. The path travels in an environment variable, which leaves the positional
    // arguments to the program.
    const Outcome onTerminal =
        exec("/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\" >\"$TERMINAL\"", cli()} + args, env);
    EXPECT_EQ(onTerminal.code, 0) << onTerminal.err;
    // drain also empties the terminal, so the check at the end sees the lexicon list alone.
    EXPECT_EQ(terminal.drain(), "a\\x1B[2Jb\n");
    write("data/orvel/lexicon.txt", "orvel-lexicon 1\n411\t1000\t猫\tネコ\n");
    QProcessEnvironment lexiconEnv = env;
    lexiconEnv.insert("XDG_DATA_HOME", dir.filePath("data"));
    exec("/bin/sh", {"-c", "exec \"$0\" lexicon list >\"$TERMINAL\"", cli()}, lexiconEnv);
    EXPECT_EQ(terminal.drain(), "猫\t名詞\tネコ\n");
}

} // namespace

// The files of the user lexicon, the engine settings and the settings as
// something other than a good file: told, and never waited on.
class CliFilesTest : public CliLexiconTest {
protected:
    QString lexiconFile() const { return dir.filePath("data/orvel/lexicon.txt"); }
    QString engineFile() const { return dir.filePath("config/orvel/speech.conf"); }
    // Like run, but for any command and with the settings folder moved as well, so that
    // lexiconFile() and engineFile() are the paths the program uses.
    Result runCli(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(cli(), args);
        // A wait on a file never ends by itself: that fails here.
        if (!p.waitForFinished(40000)) {
            // The process has to be gone before its QProcess object is destroyed. ADD_FAILURE
            // records the failure without leaving the function, so a result can still be returned.
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "still waiting: " << args.join(' ').toStdString();
        }
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    QString text() { return write("in.txt", "猫です。\n犬です。\n鳥です。\n魚です。\n"); }
    QStringList readArgs()
    {
        return {"read", text(), "--voice", "eSpeak NG Japanese", "--wav", dir.filePath("o.wav")};
    }
    // Makes room for the next case, whatever stands at the path. remove comes first because it
    // takes away files, pipes and the link itself, never its target; removeRecursively then deals
    // with a folder. The old sound file goes too, so that a reading does not stop at the overwrite
    // question.
    void clear(const QString& path)
    {
        QFile::remove(path);
        QDir(path).removeRecursively();
        QFile::remove(dir.filePath("o.wav"));
        QDir().mkpath(QFileInfo(path).path());
    }
};

TEST_F(CliFilesTest, APipeInAFilesPlaceIsToldNotWaitedOn)
{
    const QString settings = dir.filePath("pipe.ini");
    const struct {
        QString fifo;
        QStringList args;
        int code;
        std::string told;
    } cases[] = {
        {lexiconFile(),
         {"lexicon", "list"},
         1,
         "A pipe, a device or a socket stands where a file is expected"},
        {lexiconFile(),
         {"lexicon", "add", "猫", "名詞", "ネコ"},
         1,
         "is a named pipe, not a file; it is not changed"},
        {lexiconFile(), readArgs(), 0, "is a named pipe, not a file; it is read as empty"},
        {engineFile(), readArgs(), 0, "speech.conf is a named pipe, not a file; the defaults are used"},
        {settings, {"read", text(), "--settings", settings}, 1, settings.toStdString() + " が読み込めません"},
    };
    // The same pipe has different results: commands about the lexicon fail with 1, a reading goes
    // on with an empty lexicon or default engine settings and ends with 0, and a settings file
    // named on the command line is required, so it ends with 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        clear(c.fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(c.fifo).constData(), 0600), 0);
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        // Something still exists at the path and it is no regular file, so the program did not
        // replace the pipe with a file of its own.
        EXPECT_TRUE(QFileInfo(c.fifo).exists() && !QFileInfo(c.fifo).isFile()) << "left as it is";
        // Removed before the next round, since a pipe left at the lexicon path would also show up
        // in the case about the engine settings.
        QFile::remove(c.fifo);
    }
}

TEST_F(CliFilesTest, AFaultyLexiconIsToldOncePerReadingWithWhatIsWrong)
{
    const struct {
        QByteArray bytes; // empty: a folder in the file's place
        const char* told;
    } cases[] = {
        {"orvel-lexicon 1\n# mine\n411\t1000\t猫\n",
         "cannot be parsed: line 3 has 3 fields where 4 are expected"},
        {{}, "is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        clear(lexiconFile());
        if (c.bytes.isEmpty())
            QDir().mkpath(lexiconFile());
        else
            write("data/orvel/lexicon.txt", c.bytes.toStdString());
        const Result r = runCli(readArgs());
        EXPECT_EQ(r.code, 0) << r.err;
        const QString err = QString::fromStdString(r.err);
        // The text has four lines, all spoken with the lexicon in play. A count of one shows that
        // the message comes once for the reading and not for each line.
        EXPECT_EQ(err.count("orvel.lexicon:"), 1) << r.err;
        EXPECT_NE(r.err.find("the user lexicon " + lexiconFile().toStdString() + " " + c.told),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(CliFilesTest, LexiconMessagesSayWhatIsWrong)
{
    const std::string path = QFile::encodeName(lexiconFile()).toStdString();
    const struct {
        const char* what;
        // Puts the faulty thing in place. It is called after clear() in the loop, because the
        // cases share one path. An ASSERT inside it leaves the function alone, not the test.
        std::function<void()> make;
        QStringList args;
        const char* told;
    } cases[] = {
        {"a folder",
         [&] { QDir().mkpath(lexiconFile()); },
         {"list"},
         "A folder stands where a file is expected"},
        {"a link to an endless device",
         [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         {"list"},
         "A pipe, a device or a socket stands where a file is expected"},
        {"over 64 MB",
         [&] {
             write("data/orvel/lexicon.txt", "orvel-lexicon 1\n");
             // 64 * 1048576 + 1 = 67108865 bytes, one more than the limit allows, again without
             // using that much disk space.
             ASSERT_EQ(::truncate(path.c_str(), (64 << 20) + 1), 0);
         },
         {"add", "猫", "名詞", "ネコ"},
         "larger than 64 MB"},
        {"read-only",
         [&] {
             write("data/orvel/lexicon.txt", "orvel-lexicon 1\n411\t1000\t犬\tイヌ\n");
             ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
         },
         {"add", "猫", "名詞", "ネコ"},
         "is read-only; it is not changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear(lexiconFile());
        c.make();
        struct stat before {};
        // lstat looks at the link itself where stat would follow it to /dev/zero. Comparing before
        // and after thus also covers a link that was replaced by a file.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const Result r = runCli(QStringList{"lexicon"} + c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // A program that saves by writing a new file and renaming it over the old one would leave
        // another inode, even if the size were the same.
        EXPECT_EQ(after.st_ino, before.st_ino) << "left as it is";
        EXPECT_EQ(after.st_size, before.st_size) << "left as it is";
        ::chmod(path.c_str(), 0644);
    }
}

// The lock of another change that does not end fails the import once, not
// each of its lines after a wait of its own.
TEST_F(CliFilesTest, AnImportThatCannotTakeTheLockWaitsOnce)
{
    // Opening the lock file creates the file but not its folders, and no command has run yet that
    // could have made them.
    QDir().mkpath(dir.filePath("data/orvel"));
    const int lock =
        ::open(QFile::encodeName(lexiconFile() + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // The lock is held for the whole run of the program and ends when the descriptor is closed
    // after it. The program can therefore never get it and has to give up by itself.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const QString in = write("in.txt", "鳥\t名詞\tトリ\r\n魚\t名詞\tサカナ\r\n亀\t名詞\tカメ\r\n");
    const Result r = runCli({"lexicon", "import", in});
    ::close(lock);
    // The import counts as run, with code 2, although none of the three lines was entered. With a
    // wait for each line the run would take three times as long, up against the 40 seconds runCli
    // allows.
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("entered 0 of 3 lines"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stayed locked by another change"), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(lexiconFile()));
}
