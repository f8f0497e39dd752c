// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CodePage.h"
#include "reading/File.h"
#include "reading/Host.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "speech/sound/AudioOutputs.h"
#include "tests/support/Events.h"
#include "tests/support/Recorder.h"
#include "tests/support/SecondSink.h"
#include "tests/support/SoundMonitor.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WavFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <QFile>

#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// The engine calls this host back while Run() is under way, which is how the tests act in the
// middle of a reading. The callbacks also count repaints and log the states, so a finished reading
// can be checked afterwards.
class RecordingHost : public CEngineHost {
public:
    void processPendingMessages() override
    {
        // Qt's events go first so that onPoll sees start counts that are up to date. PausedRequest
        // waits on such a count before it pauses.
        QCoreApplication::processEvents();
        if (onPoll)
            onPoll();
    }
    void repaintProgress() override { ++repaints; }
    // States are kept as text, in order and with repeats, because the tests count how often a
    // state was reported, not merely whether it was.
    void readingStateChanged(RunState state) override { statuses.push_back(runStateText(state)); }

    // May be empty, in which case polling just handles events. It stays set from one Run() to the
    // next, so tests that measure an undisturbed reading first assign it after that run.
    std::function<void()> onPoll;
    int repaints = 0;
    std::vector<std::string> statuses;
};

// The voices are body, comment, line number and end-of-file notice, at indexes 0 to 3. The engine
// gets raw pointers to them and to the settings, messages and stream, so it is declared after them
// and destroyed before them.
class ReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installQueuedEventDispatcher();
        for (auto& voice : voices) {
            ASSERT_EQ(SpVoice::create(&voice, provider), S_OK);
            // Without this interest no start event would be asked for, and the starts counters, on
            // which most checks rest, would have nothing to count.
            voice->put_EventInterests(SVEStartInputStream | SVEEndInputStream);
        }
        // The index is captured by value because the handlers outlive the loop. Stream ends arrive
        // here too and are ignored.
        for (int i = 0; i < 4; ++i)
            voices[i]->setEventHandler([this, i](int type, unsigned) {
                if (type == SVEStartInputStream)
                    ++starts[i];
            });
        ASSERT_EQ(SpFileStream::create(&stream, provider), S_OK);
        engine = std::make_unique<CVoice>(&ini, &msg, voices[0].get(), voices[1].get(), voices[2].get(),
                                          voices[3].get(), stream.get());
        engine->setHost(&host);
        // Reading into a WAV file in the temporary folder is the default, so most tests need no
        // sound device. Tests about playback set WAV_OUT to 0 themselves.
        ini.WAV_OUT = 1;
        ini.OUT_WAV = dir.filePath("out.wav").toStdString();
    }

    void input(const std::string& data)
    {
        // Binary mode keeps the bytes as given, line ends and byte order mark included, since
        // progress is checked to the byte. The temporary stream closes at the end of the
        // statement, so the file is complete before the engine opens it.
        ini.IN_TEXT = dir.filePath("in.txt").toStdString();
        std::ofstream(ini.IN_TEXT, std::ios::binary) << data;
    }

    // Start events are queued, so the counters may lag behind when Run() returns. Call this after
    // Run() and before checking starts.
    void settle()
    {
        deliverQueuedEvents({voices[0].get(), voices[1].get(), voices[2].get(), voices[3].get()});
    }

    QTemporaryDir dir;
    std::shared_ptr<TestProvider> provider = std::make_shared<TestProvider>();
    RecordingPresenter presenter;
    // The presenter, the messages and the settings each hold on to the one before, so their order
    // of declaration matters.
    CMsg msg{&presenter};
    CIni ini{&msg};
    std::unique_ptr<SpVoice> voices[4];
    std::shared_ptr<SpFileStream> stream;
    std::unique_ptr<CVoice> engine;
    RecordingHost host;
    // Counts accumulate over several runs in a test; a test that checks more than one run has to
    // zero them in between.
    int starts[4] = {0, 0, 0, 0};
};

TEST_F(ReadingTest, ReadsEveryLineWithNumbersAndTheEofNoticeIntoOneWav)
{
    input("hello\r\nworld\r\n\r\nend");
    ini.LINENO = 1;
    ini.EOFMSG = 1;
    ini.EOF_MESSAGE = "done";
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    settle();
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(starts[0], 3); // the empty line is announced but not spoken
    EXPECT_EQ(starts[2], 4);
    EXPECT_EQ(starts[3], 1);
    // A line counts its bytes plus two for a line end: 13 + 8 = 21. The file itself has 19 bytes,
    // because the last line has no line end but is charged for one.
    EXPECT_EQ(engine->bytesConsumed(), 5u + 5 + 0 + 3 + 4 * 2);
    EXPECT_GE(host.repaints, 4);
    EXPECT_GT(wavSeconds(ini.OUT_WAV), 1.0);
    EXPECT_FALSE(stream->isOpen());
    EXPECT_FALSE(engine->running());
}

// A file without lines is no failure: Run() succeeds, and the notice is spoken although no line
// came before it. The length of the WAV shows that its sound was really written.
TEST_F(ReadingTest, EmptyFileSpeaksOnlyTheEofNotice)
{
    input("");
    ini.EOFMSG = 1;
    ini.EOF_MESSAGE = "end of file";
    ASSERT_TRUE(engine->Run());
    settle();
    EXPECT_EQ(starts[0] + starts[1] + starts[2], 0);
    EXPECT_EQ(starts[3], 1);
    EXPECT_GT(wavSeconds(ini.OUT_WAV), 0.3);
}

TEST_F(ReadingTest, OnlyCommentLinesAreReadByTheCommentVoiceWithoutTheirMarker)
{
    input("body one\r\n//comment one\r\n //not a comment\r\n//\r\nbody two\r\n//comment two");
    ini.COMMENT = 1;
    ini.COMMENT_TYPE = 2;
    ini.setCommentMarker("//");
    ini.LINENO = 1;
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    settle();
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 2);
    EXPECT_EQ(starts[2], 3); // the marker-only line still has its number announced
    // Three body lines are searched past and three comment lines are read. The marker-only line
    // belongs to the second group although it speaks nothing.
    EXPECT_EQ(std::count(host.statuses.begin(), host.statuses.end(), "Searching"), 3);
    EXPECT_EQ(std::count(host.statuses.begin(), host.statuses.end(), "Writing"), 3);
}

// An Aozora Bunko file's block on its signs is passed over as unwanted lines
// are: counted and in the progress, in the Searching state, neither announced
// nor spoken; with the option off it is read like the rest.
TEST_F(ReadingTest, AozoraBlockOnTheSignsIsPassedOver)
{
    const std::string rule(55, '-');
    const std::string text =
        "吾輩は猫である\r\n夏目漱石\r\n\r\n" + rule +
        "\r\n【テキスト中に現れる記号について】\r\n\r\n《》：ルビ\r\n（例）吾輩《わがはい》\r\n" + rule +
        "\r\n\r\n吾輩《わがはい》は猫である。\r\n" + rule + "\r\n底本：某\r\n";
    input(text);
    ini.LINENO = 1;
    for (const bool aozora : {true, false}) {
        // The same engine reads the file twice. The announcement count and the states are cleared
        // before each run, after the previous run's events were delivered by settle().
        ini.AOZORA = aozora;
        starts[2] = 0;
        host.statuses.clear();
        ASSERT_TRUE(engine->Run()) << presenter.dump();
        settle();
        // Thirteen lines; the block's five (its closing rule with them) go unannounced.
        EXPECT_EQ(starts[2], aozora ? 8 : 13) << aozora;
        // The five passed lines follow one another and still give five reports, so the state is
        // reported per line and not just when it changes.
        EXPECT_EQ(std::count(host.statuses.begin(), host.statuses.end(), "Searching"), aozora ? 5 : 0);
        // This text ends in a line end, so the count equals the file size exactly. Leaving the
        // block out of the count would make it fall short in the first run.
        EXPECT_EQ(engine->bytesConsumed(), text.size()) << "the progress reaches the end";
    }
}

TEST_F(ReadingTest, Utf16CommentMarkerWorksAsIn8BitText)
{
    const std::u16string text = u"body\r\n//note\r\nmore";
    std::string data = "\xff\xfe";
    // The units are copied in the machine's own byte order, which agrees with the FF FE mark on a
    // little-endian machine. The size is doubled because append counts bytes.
    data.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    input(data);
    ini.COMMENT = 1;
    ini.COMMENT_TYPE = 0;
    ini.setCommentMarker("//");
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    settle();
    EXPECT_EQ(starts[0], 2);
    EXPECT_EQ(starts[1], 1);
    // The text has 18 units, or 36 bytes, and the line end charged to the last line adds two units
    // of two bytes: 40. The two bytes of the byte order mark are not counted.
    EXPECT_EQ(engine->bytesConsumed(), text.size() * 2 + 4); // the last line counts a line end it lacks
}

TEST_F(ReadingTest, Cp932TextWithADoubleByteMarkerAndCommentTypes)
{
    // Later tests read UTF-8 again, also when an assertion here ends this one early.
    struct Utf8Again {
        // The code page is shared by the whole process, so a destructor restores it on every way
        // out of the test, a failed ASSERT included.
        ~Utf8Again() { CodePage::set("UTF-8"); }
    } utf8Again;
    ASSERT_TRUE(CodePage::set("CP932"));
    // The code page must be set before this conversion and the marker's, since both produce bytes
    // in the current page. The marker takes two bytes in CP932 and has to be matched as a whole.
    input(CodePage::fromUtf8("本文です\r\n※注記です\r\n ※本文です\r\n※"));
    ini.COMMENT = 1;
    ini.setCommentMarker(CodePage::fromUtf8("※"));
    struct Expect {
        int type;
        int body;
        int comment;
    };
    // Type 0 reads body and comments, type 1 body alone and type 2 comments alone. The third line
    // starts with a blank and is body text, which makes two body lines and one comment with
    // something to say.
    for (const Expect& e : {Expect{0, 2, 1}, Expect{1, 2, 0}, Expect{2, 0, 1}}) {
        ini.COMMENT_TYPE = e.type;
        starts[0] = starts[1] = 0;
        ASSERT_TRUE(engine->Run()) << presenter.dump();
        settle();
        EXPECT_EQ(starts[0], e.body) << "type " << e.type;
        EXPECT_EQ(starts[1], e.comment) << "type " << e.type; // the marker-only line speaks nothing
    }
}

TEST_F(ReadingTest, NextDropsTheRestOfTheCurrentLine)
{
    std::string longLine;
    for (int i = 0; i < 60; ++i)
        longLine += "and so the story went on and on, ";
    input("first\r\n" + longLine + "\r\nlast");
    // The undisturbed reading gives the length to compare with, so the test does not depend on how
    // fast the voice speaks.
    ASSERT_TRUE(engine->Run());
    const double full = wavSeconds(ini.OUT_WAV);
    int polls = 0;
    host.onPoll = [&] {
        if (engine->fileIn()->LineCount == 2 && ++polls == 1)
            engine->Next();
    };
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    EXPECT_EQ(polls > 0, true);
    // The sixty repeats make up nearly the whole sound, so dropping most of them leaves well under
    // half.
    EXPECT_LT(wavSeconds(ini.OUT_WAV), full / 2);
    EXPECT_GT(wavSeconds(ini.OUT_WAV), 0.5); // the first and last lines are there
}

TEST_F(ReadingTest, PauseHoldsTheReadingAndResumeCompletesIt)
{
    std::string longLine;
    for (int i = 0; i < 40; ++i)
        longLine += "a paused line goes on later, ";
    input("one\r\n" + longLine + "\r\nthree");
    ASSERT_TRUE(engine->Run());
    const double full = wavSeconds(ini.OUT_WAV);
    int pausedPolls = 0;
    bool paused = false;
    host.onPoll = [&] {
        if (engine->fileIn()->LineCount != 2)
            return;
        if (!paused && pausedPolls == 0) {
            engine->Pause();
            paused = true;
        } else if (paused && ++pausedPolls == 20) {
            SpVoiceStatus status;
            voices[0]->get_Status(&status);
            EXPECT_EQ(status.RunningState, SRSEIsSpeaking) << "a paused voice is not done";
            engine->Resume();
            paused = false;
        }
    };
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    EXPECT_EQ(pausedPolls, 20);
    // The pause must neither cut sound from the file nor add silence to it, so both readings last
    // equally long, within five percent.
    EXPECT_NEAR(wavSeconds(ini.OUT_WAV), full, 0.05 * full);
}

struct PausedRequestCase {
    const char* name;
    void (CVoice::*request)();
    int bodyStarts; // line 2 starts again when it is repeated
};

class PausedRequest : public ReadingTest, public ::testing::WithParamInterface<PausedRequestCase> {};

// The window offers neither while paused, but the engine must not leave its
// voice paused after purging it: the reading would wait forever.
TEST_P(PausedRequest, LeavesTheVoiceSpeakingAndTheReadingEnds)
{
    std::string longLine;
    for (int i = 0; i < 60; ++i)
        longLine += "a paused line goes on later, ";
    input("one\r\n" + longLine + "\r\nthree");
    bool paused = false, requested = false, stuck = false;
    // A default QDeadlineTimer has already expired, so it is consulted only after the request has
    // set it running.
    QDeadlineTimer deadline;
    host.onPoll = [&] {
        if (!paused && engine->fileIn()->LineCount == 2 && starts[0] == 2) {
            engine->Pause();
            paused = true;
        } else if (paused && !requested) {
            (engine.get()->*GetParam().request)();
            requested = true;
            deadline.setRemainingTime(std::chrono::seconds(30));
        } else if (requested && !stuck && deadline.hasExpired()) {
            // The reading has not ended: the voice was left paused.
            stuck = true;
            // Stopping lets Run() return, so a voice left paused shows up as a failed check
            // instead of a test that hangs.
            engine->Stop();
        }
    };
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    settle();
    ASSERT_TRUE(requested);
    EXPECT_FALSE(stuck) << "the voice stayed paused after the purge";
    EXPECT_EQ(starts[0], GetParam().bodyStarts);
    EXPECT_EQ(engine->fileIn()->LineCount, 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, PausedRequest,
                         ::testing::Values(PausedRequestCase{"Next", &CVoice::Next, 3},
                                           PausedRequestCase{"Again", &CVoice::Again, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// maxInSize is in units of 1024 bytes and lineLength leaves out the line end. With a limit of 4, a
// line of 4096 bytes passes and one of 4097 is refused. failingLine is 0 where nothing fails.
struct LimitCase {
    const char* name;
    int maxInSize;
    size_t lineLength;
    bool accepted;
    int failingLine;
};

class LineLimit : public ReadingTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LineLimit, LongLinesStopTheReadingNamingTheLine)
{
    const LimitCase& c = GetParam();
    // Blanks: quick to speak, so the limit is what is measured.
    input("ok\r\n" + std::string(c.lineLength, ' ') + "\r\n");
    ini.MAX_IN_SIZE = c.maxInSize;
    ini.WAV_OUT = 1;
    const bool result = engine->Run();
    EXPECT_EQ(result, c.accepted) << presenter.dump();
    if (!c.accepted) {
        ASSERT_EQ(presenter.messages().size(), 1u);
        EXPECT_EQ(presenter.messages()[0].text, ini.IN_TEXT + "の" + std::to_string(c.failingLine) +
                                                    "行目で" + std::to_string(c.maxInSize) +
                                                    "Kバイトを超える行が見つかったため処理を中止します");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineLimit,
                         ::testing::Values(LimitCase{"Exactly4096", 4, 4096, true, 0},
                                           LimitCase{"Over4096", 4, 4097, false, 2},
                                           LimitCase{"ZeroRefusesAnyText", 0, 1, false, 1},
                                           LimitCase{"MinusOneIsNoLimit", -1, 20000, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop counts as a success, not an error, yet it differs from reaching the end: the notice stays
// unspoken although it is switched on and the last line was under way.
TEST_F(ReadingTest, StopDuringTheLastLineEndsWithSuccessAndNoEofNotice)
{
    input("one\r\ntwo\r\nthree is a longer line that takes a while to speak");
    ini.EOFMSG = 1;
    ini.WAV_OUT = 0;
    host.onPoll = [this] {
        if (engine->fileIn()->LineCount == 3)
            engine->Stop();
    };
    // This test plays to a real output, so it is skipped where the voice finds none.
    if (SpObjectTokens outputs; voices[0]->GetAudioOutputs("", "", &outputs) != S_OK || outputs.Count() == 0)
        GTEST_SKIP() << "no sound server";
    ASSERT_TRUE(engine->Run());
    settle();
    EXPECT_EQ(starts[3], 0);
}

// The sound of the line-number voice is held at its output: a stop that comes
// while it is announced silences it and leaves the line unspoken.
TEST_F(ReadingTest, StopDuringALineNumberEndsTheReadingBeforeTheLine)
{
    input("a line that must not be spoken\r\nnor this one");
    ini.LINENO = 1;
    ini.WAV_OUT = 0;
    const std::shared_ptr<OutputRecord> device = provider->useOutputDoubles();
    device->hold(true);
    bool stopped = false;
    host.onPoll = [&] {
        SpVoiceStatus status;
        voices[2]->get_Status(&status);
        // Both conditions are needed: the voice is speaking, and the output has been opened, so
        // the announcement has got as far as the held device before the stop comes.
        if (!stopped && status.RunningState == SRSEIsSpeaking && device->counts().opens > 0) {
            stopped = true;
            engine->Stop();
        }
    };
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    EXPECT_TRUE(stopped);
    bool done = false;
    // The device is still held here, so the announcement cannot end by being played out. A voice
    // that is done within the 30 seconds was silenced by the stop.
    voices[2]->WaitUntilDone(30000, &done);
    EXPECT_TRUE(done) << "the stop silenced the announcement";
    device->hold(false);
    settle();
    EXPECT_EQ(starts[2], 1);
    EXPECT_EQ(starts[0], 0) << "the line after the announcement is not spoken";
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(ReadingTest, AgainSpeaksTheSameLineWithItsNumberWithoutAddingProgress)
{
    // Line 5 takes the voice a while, so the reading handles messages during it.
    const std::string fifth = "five is a longer line that takes the voice a while to speak";
    input("1\r\n2\r\n3\r\n4\r\n" + fifth + "\r\n6");
    ini.LINENO = 1;
    bool repeated = false;
    std::vector<std::string> announced;
    host.onPoll = [&] {
        if (!repeated && engine->fileIn() && engine->fileIn()->LineCount == 5 && engine->running()) {
            repeated = true;
            engine->Again();
        }
    };
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    settle();
    EXPECT_TRUE(repeated);
    EXPECT_EQ(starts[2], 7); // line 5 announced twice
    EXPECT_EQ(engine->bytesConsumed(), 5u * 3 + fifth.size() + 2);
}

struct AnnouncedRequestCase {
    const char* name;
    void (CVoice::*request)();
    int numberStarts;
    int bodyStarts;
    bool firstLineSpoken;
};

class RequestDuringANumber : public ReadingTest,
                             public ::testing::WithParamInterface<AnnouncedRequestCase> {};

// A line's number and the line are one unit: a request that comes while the
// number is announced acts on the line it announces. The number's sound is
// held at its output so the request surely comes during it.
TEST_P(RequestDuringANumber, ActsOnTheAnnouncedLine)
{
    const AnnouncedRequestCase& c = GetParam();
    input("alpha\r\nbravo\r\ncharlie");
    ini.LINENO = 1;
    ini.WAV_OUT = 0;
    const std::shared_ptr<OutputRecord> device = provider->useOutputDoubles();
    device->hold(true);
    bool requested = false;
    host.onPoll = [&] {
        SpVoiceStatus status;
        voices[2]->get_Status(&status);
        // Waiting for an opened output makes sure the number itself is being announced, not merely
        // prepared, when the request is made.
        if (!requested && engine->fileIn()->LineCount == 1 && status.RunningState == SRSEIsSpeaking &&
            device->counts().opens > 0) {
            requested = true;
            (engine.get()->*c.request)();
            // The sound is let go only after the request. Left held, the remaining announcements
            // and lines could not play and the reading would not end.
            device->hold(false);
        }
    };
    ASSERT_TRUE(engine->Run()) << presenter.dump();
    settle();
    ASSERT_TRUE(requested);
    EXPECT_EQ(starts[2], c.numberStarts);
    EXPECT_EQ(starts[0], c.bodyStarts);
    // Start counts tell how many lines were spoken but not which. The texts handed to the speech
    // engine show whether the first line was among them.
    const std::vector<std::string> texts = provider->engineTexts();
    const bool spoken = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("alpha") != std::string::npos;
    });
    EXPECT_EQ(spoken, c.firstLineSpoken);
    EXPECT_EQ(engine->fileIn()->LineCount, 3u);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestDuringANumber,
    ::testing::Values(AnnouncedRequestCase{"NextSkipsTheLine", &CVoice::Next, 3, 2, false},
                      // The number again at once, then the line once.
                      AnnouncedRequestCase{"AgainStartsOver", &CVoice::Again, 4, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingTest, WavHeldByAnotherProgramGetsTheLockPrefixAndStaysWhole)
{
    input("x");
    std::ofstream(ini.OUT_WAV, std::ios::binary) << "precious";
    // flock locks belong to the open file, not to the process, so this separate descriptor
    // conflicts with the engine's own open just as another program's would.
    const int other = ::open(ini.OUT_WAV.c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(engine->Run());
    ::close(other);
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].text,
              "［排他制御］他のプログラムが使用中のため\nWavファイルが開けません");
    // The old content must survive, so the lock has to be won before the file is truncated.
    std::ifstream in(ini.OUT_WAV, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

// A folder, a pipe or a device where the reading would write one of its
// files refuses the reading before any file is changed: what was there keeps
// what it held, and nothing the reading created is left. The pipe's open
// does not wait for a reader.
TEST_F(ReadingTest, SomethingNotAFileWhereAnOutputGoesChangesNoFile)
{
    input("Hello.\r\n");
    // With both subtitle kinds on, a reading has three output files, and a refusal at one of them
    // must leave the other two alone.
    ini.SUBTITLES = CIni::SubtitleSrt | CIni::SubtitleLrc;
    const auto folder = [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; };
    std::vector<std::string> pipes;
    // Paths are remembered so that the watchdog can free an open that is waiting on one of these
    // pipes.
    const auto pipe = [&pipes](const std::string& p) {
        pipes.push_back(p);
        return ::mkfifo(p.c_str(), 0600) == 0;
    };
    // A link to a device opens and takes data without complaint, so it is refused for its type and
    // not because an open failed.
    const auto device = [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; };
    const struct {
        const char* audio;
        const char* inTheWay;
        std::function<bool(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"a.wav", "a.srt", folder, " はフォルダーです"},
        {"b.flac", "b.lrc", pipe, " はファイルではありません（パイプやデバイスには書き込めません）"},
        {"c.mp3", "c.srt", device, " はファイルではありません（パイプやデバイスには書き込めません）"},
        {"d.opus", "d.opus", pipe, " はファイルではありません（パイプやデバイスには書き込めません）"},
        {"e.ogg", "e.ogg", folder, " はフォルダーです"},
    };
    // Should an open wait for a reader, one comes after a while and the test fails.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, rescued = false;
    std::vector<int> readers;
    // Opening a pipe for writing blocks until it has a reader. The watchdog turns such a hang into
    // a failure: after 30 seconds it opens the reading ends itself, without blocking, and notes
    // that it had to.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a wake-up without cause and the case where done was set before the
        // wait began.
        if (ended.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        rescued = true;
        for (const std::string& p : pipes)
            readers.push_back(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inTheWay);
        presenter.clear();
        const std::string audio = dir.filePath(c.audio).toStdString();
        const std::string inTheWay = dir.filePath(c.inTheWay).toStdString();
        const std::string srt = SubtitleFiles::pathFor(audio, "srt");
        const std::string lrc = SubtitleFiles::pathFor(audio, "lrc");
        ASSERT_TRUE(c.make(inTheWay));
        // What was there before: the audio file and the SRT file, where they are files.
        for (const std::string& before : {audio, srt})
            if (before != inTheWay)
                std::ofstream(before, std::ios::binary) << "precious";
        ini.OUT_WAV = audio;
        EXPECT_FALSE(engine->Run());
        ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
        // The message tells which output was refused: the audio file when the obstacle has its
        // name, otherwise a subtitle file.
        EXPECT_EQ(
            presenter.messages()[0].text,
            std::string(inTheWay == audio ? "Wavファイルが開けません\n" : "字幕ファイルが開けません\n") +
                inTheWay + c.why);
        for (const std::string& before : {audio, srt})
            if (before != inTheWay) {
                EXPECT_EQ(readFile(before), "precious") << before;
            }
        // No LRC file is laid out beforehand, so one found here would have been created by the
        // refused reading. Where the obstacle itself is the LRC path there is nothing to check.
        if (lrc != inTheWay) {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(lrc))) << "a file the reading created stays";
        }
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    EXPECT_FALSE(rescued) << "an open waited for a reader";
    // The reading ends stay open until the watchdog is joined, so a writer it freed does not lose
    // its reader midway.
    for (int fd : readers)
        ::close(fd);
}

TEST_F(ReadingTest, EngineFailingOnALineNamesThatLine)
{
    input("fine\r\nbroken line\r\nnever");
    provider->failEngineOn("broken");
    EXPECT_FALSE(engine->Run());
    settle();
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, ini.IN_TEXT + "の2行目でSpeakメソッドにエラーが発生しました");
    EXPECT_EQ(engine->fileIn()->LineCount, 2u);
    EXPECT_GT(wavSeconds(ini.OUT_WAV), 0.1); // the file is closed and readable
}

// A device the user chose that goes away during a line is never swapped for
// another one: the reading ends with the Speak failure.
TEST_F(ReadingTest, ChosenDeviceRemovedDuringALineEndsTheReadingWithTheSpeakFailure)
{
    // The test needs a sound server in which it can add and remove an output, which the
    // environment variable signals.
    if (!std::getenv("ORVEL_PULSE_SINK"))
        GTEST_SKIP() << "no sound server sink (run through scripts/test.sh)";
    SecondSink chosen(QStringLiteral("orvel_reading_chosen"), QStringLiteral("Orvel_Reading_Output"));
    ASSERT_TRUE(chosen.loaded());
    SpObjectTokens outputs;
    ASSERT_EQ(voices[0]->GetAudioOutputs("", "", &outputs), S_OK);
    for (const SpTokenPtr& t : outputs.items()) {
        if (AudioOutputs::sinkName(t) == "orvel_reading_chosen") {
            ASSERT_EQ(voices[0]->putref_AudioOutput(t), S_OK);
        }
    }
    ini.WAV_OUT = 0;
    input("This first line is long enough to keep the voice speaking for several seconds on the chosen "
          "device, well after the device has gone away.\r\nnever");
    Monitor monitor("orvel_reading_chosen");
    ASSERT_TRUE(monitor.ok());
    host.onPoll = [&] {
        const size_t heard = monitor.count();
        // The device is removed once a full window of loud sound has been recorded from it, so the
        // line is surely being heard. The size test also keeps the unsigned subtraction from
        // wrapping, and loaded() prevents a second removal.
        if (chosen.loaded() && heard >= kWindow && monitor.rms(heard - kWindow, heard) > kLoud)
            chosen.unload();
    };
    EXPECT_FALSE(engine->Run());
    settle();
    EXPECT_FALSE(chosen.loaded()) << "the line was heard before the device went";
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, ini.IN_TEXT + "の1行目でSpeakメソッドにエラーが発生しました");
    EXPECT_EQ(engine->fileIn()->LineCount, 1u);
}

TEST_F(ReadingTest, MissingInputIsReportedByTheReader)
{
    ini.IN_TEXT = dir.filePath("none.txt").toStdString();
    EXPECT_FALSE(engine->Run());
    // A single message is expected: Run() returns false without adding a report of its own to the
    // reader's.
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].text, ini.IN_TEXT + " が開けません");
}

// set adjusts the settings before the announcement, eof chooses the notice over the line number
// 12, and markup is the exact text expected, in UTF-8.
struct MarkupCase {
    const char* name;
    std::function<void(CIni&)> set;
    bool eof;
    std::string markup;
};

class Announcement : public ReadingTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(Announcement, BuildsItsMarkupAndSpeaksIt)
{
    const MarkupCase& c = GetParam();
    c.set(ini);
    ini.WAV_OUT = 0;
    const std::shared_ptr<OutputRecord> device = provider->useOutputDoubles();
    // Categories count from 1 and voices from 0, so category 3 speaks through voices[2] and
    // category 4 through voices[3].
    const int category = c.eof ? 4 : 3;
    EXPECT_TRUE(c.eof ? engine->AnnounceEof(true) : engine->AnnounceLineNumber(12, true)) << presenter.dump();
    // The markup is in the current code page, so it is converted before it is compared with the
    // UTF-8 text of the table.
    EXPECT_EQ(CodePage::toUtf8(engine->markup()), c.markup);
    settle();
    EXPECT_EQ(starts[category - 1], 1) << "spoken by the category's own voice";
    for (int i = 0; i < 4; ++i) {
        if (i != category - 1) {
            EXPECT_EQ(starts[i], 0) << "voice " << i + 1;
        }
    }
    EXPECT_GT(device->counts().bytes, 0u) << "the announcement reached the output";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Announcement,
    ::testing::Values(MarkupCase{"Defaults", [](CIni&) {}, false,
                                 "<pitch absmiddle=\"0\"><context ID = "
                                 "\"number_cardinal\">12</context>行目<silence msec=\"50\"/></pitch>"},
                      MarkupCase{"PrefixPitchAndNoSilence",
                                 [](CIni& i) {
                                     i.LINENO_PRE = CodePage::fromUtf8("第");
                                     i.LINENO_PITCH = -3;
                                     // A silence of 0 does not remove the element; it is still
                                     // written, with msec="0".
                                     i.LINENO_SLNCE = 0;
                                 },
                                 false,
                                 "<pitch absmiddle=\"-3\">第<context ID = "
                                 "\"number_cardinal\">12</context>行目<silence msec=\"0\"/></pitch>"},
                      MarkupCase{"EmptyEof", [](CIni&) {}, true, "<pitch absmiddle=\"0\"></pitch>"},
                      MarkupCase{"EofWithMarkup",
                                 [](CIni& i) {
                                     // The message goes into the markup as it stands, without
                                     // escaping, so tags in it take effect. Unlike the line
                                     // number, the notice gets no silence added after it.
                                     i.EOF_MESSAGE = "end<silence msec=\"500\"/>";
                                     i.EOF_PITCH = 4;
                                 },
                                 true, "<pitch absmiddle=\"4\">end<silence msec=\"500\"/></pitch>"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
