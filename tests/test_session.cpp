// SPDX-License-Identifier: GPL-3.0-or-later
// The reading session: its objects, its creation failures and its
// end-of-stream reports, over test outputs that need no sound server.
#include "reading/ReadingSession.h"

#include "base/Msg.h"
#include "reading/File.h"
#include "reading/Host.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/Events.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tests compare these messages as whole strings, so a change of wording in the reading code
// has to be repeated here.
const char* kVoiceMessage = "SAPI 5.1: Voiceオブジェクトが作成できません";
const char* kStreamMessage = "SAPI 5.1: FileStreamオブジェクトが作成できません";
const std::string kEngineMessage =
    "このテキストは一行の長さが長すぎるなどの原因により、Voiceエンジン側で処理ができません。\n"
    "使用されたメモリが解放されていない可能性があるため、一旦、Orvelを終了させてください。";

// Each test calls create() itself, since the creation tests need to set up a failure first. The
// order is then input(), run(), settle() and only after that the checks on messages, because the
// end-of-stream reports may arrive with the delivered events.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        installQueuedEventDispatcher();
        provider->useOutputDoubles();
        ini.WAV_OUT = 1;
        ini.OUT_WAV = dir.filePath("out.wav").toStdString();
    }
    // The dispatcher is set for the whole process, so it is taken away before the next test.
    // TearDown runs while the fixture's members, the session among them, still exist.
    void TearDown() override { spSetEventDispatcher(nullptr); }

    // The bytes go out unchanged, so line ends and sizes are the ones the test wrote. The
    // temporary stream closes at the end of its statement, which puts the data in the file before
    // any run. A second call replaces the first text.
    void input(const std::string& data)
    {
        ini.IN_TEXT = dir.filePath("in.txt").toStdString();
        std::ofstream(ini.IN_TEXT, std::ios::binary) << data;
    }

    void settle()
    {
        deliverQueuedEvents({session.voice(0), session.voice(1), session.voice(2), session.voice(3)});
    }

    // Counts whole-text matches only; a message that merely contains the text, for example after a
    // path, is not counted.
    size_t count(const std::string& text) const
    {
        return size_t(std::count_if(presenter.messages().begin(), presenter.messages().end(),
                                    [&](const auto& m) { return m.text == text; }));
    }

    QTemporaryDir dir;
    RecordingPresenter presenter;
    CMsg msg{&presenter};
    CIni ini{&msg};
    std::shared_ptr<TestProvider> provider = std::make_shared<TestProvider>();
    // Declared last, so destroyed first: the session is given the addresses of ini and msg, and
    // these must outlive it.
    ReadingSession session{&ini, &msg, provider};
};

struct CreationCase {
    const char* name;
    SpObjectKind kind;
    // How many objects of this kind are still created before one fails. With 0 the first voice
    // fails, with 3 the fourth and last category voice, with 4 the fifth, which is the spare.
    int after;
    const char* message;
};

class SessionCreation : public SessionTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(SessionCreation, FailureIsReportedOnceAndKeepsNoObject)
{
    const CreationCase& c = GetParam();
    provider->failCreation(c.kind, c.after);
    EXPECT_FALSE(session.create());
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, c.message);
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    EXPECT_FALSE(session.created());
    // A late failure must also undo the earlier successes: in the FileStream case the voices could
    // already be made when the stream fails, yet none may remain.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(session.voice(i)) << i;
    EXPECT_FALSE(session.spareVoice());
    EXPECT_FALSE(session.fileStream());
    EXPECT_FALSE(session.engine());
    // Calls on a session without objects return false quietly; the message count below is still
    // the one from create().
    EXPECT_FALSE(session.applyVoiceSettings(1, false)) << "nothing to configure";
    EXPECT_FALSE(session.reportEndStream());
    EXPECT_EQ(presenter.messages().size(), 1u) << presenter.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Objects, SessionCreation,
    ::testing::Values(CreationCase{"FirstVoice", SpObjectKind::Voice, 0, kVoiceMessage},
                      CreationCase{"LastCategoryVoice", SpObjectKind::Voice, 3, kVoiceMessage},
                      CreationCase{"SpareVoice", SpObjectKind::Voice, 4, kVoiceMessage},
                      CreationCase{"FileStream", SpObjectKind::FileStream, 0, kStreamMessage}),
    [](const auto& info) { return std::string(info.param.name); });

// The stream end reads the engine's latest result, so the purge that stops
// the reading may bring a second report of the same failure.
TEST_F(SessionTest, EngineFailureIsReportedFromTheStreamEndBesideTheLineMessage)
{
    ASSERT_TRUE(session.create());
    input("fine\r\nbroken here\r\nnever read\r\n");
    provider->failEngineOn("broken");
    EXPECT_FALSE(session.run());
    settle();
    const size_t engineReports = count(kEngineMessage);
    EXPECT_GE(engineReports, 1u) << presenter.dump();
    // The failing line is named by its number in the file, here 2, and this message comes once
    // however often the engine failure is reported.
    EXPECT_EQ(count(ini.IN_TEXT + "の2行目でSpeakメソッドにエラーが発生しました"), 1u) << presenter.dump();
    // One line message plus the engine reports is everything shown, so no third kind of message
    // can slip in unnoticed.
    EXPECT_EQ(presenter.messages().size(), engineReports + 1) << presenter.dump();
}

TEST_F(SessionTest, ReplacedEndStreamHandlerGetsTheReportWithItsHookFirst)
{
    ASSERT_TRUE(session.create());
    // Holds the number of messages already shown each time the hook runs. That number is also the
    // index the next message will get: a hook run at 0 belongs to the report at index 0.
    std::vector<size_t> shownBeforeHook;
    int ends = 0;
    session.setEndStreamHandler([&] {
        ++ends;
        session.reportEndStream([&] { shownBeforeHook.push_back(presenter.messages().size()); });
    });
    input("one\r\ntwo\r\n");
    EXPECT_TRUE(session.run()) << presenter.dump();
    settle();
    // Each of the two lines ends a stream of its own, so the handler runs twice even though
    // nothing failed.
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(shownBeforeHook.empty()) << "no failure, no hook";
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();

    input("broken\r\n");
    provider->failEngineOn("broken");
    EXPECT_FALSE(session.run());
    settle();
    std::vector<size_t> engineMessageAt;
    for (size_t i = 0; i < presenter.messages().size(); ++i)
        if (presenter.messages()[i].text == kEngineMessage)
            engineMessageAt.push_back(i);
    // Without this check two empty lists would compare equal and the test would pass with no
    // report made.
    ASSERT_FALSE(engineMessageAt.empty()) << presenter.dump();
    EXPECT_EQ(shownBeforeHook, engineMessageAt) << "the hook runs just before each report";
}

TEST_F(SessionTest, CategorySettingsApplyThroughTheSessionListsToThatCategoryOnly)
{
    ASSERT_TRUE(session.create());
    session.fillLists();
    ASSERT_FALSE(session.lists().voices.isEmpty());
    // Categories count from 1 and voices from 0, so category 2 is checked on voice(1) and the body
    // on voice(0).
    ini.voiceOf(2) = "eSpeak NG Japanese";
    ini.volumeOf(2) = 40;
    ini.rateOf(2) = 3;
    ASSERT_TRUE(session.applyVoiceSettings(2, false)) << presenter.dump();
    SpTokenPtr token;
    QString description;
    session.voice(1)->get_Voice(&token);
    ASSERT_TRUE(token);
    token->GetDescription(0, &description);
    EXPECT_EQ(description, QString("eSpeak NG Japanese"));
    int volume = 0, rate = 0;
    session.voice(1)->get_Volume(&volume);
    session.voice(1)->get_Rate(&rate);
    EXPECT_EQ(volume, 40);
    EXPECT_EQ(rate, 3);
    session.voice(0)->get_Volume(&volume);
    EXPECT_EQ(volume, 100) << "the body voice keeps its own";
}

TEST_F(SessionTest, LfTextIsReadLineByLineAndItsProgressAddsUpToTheFileSize)
{
    ASSERT_TRUE(session.create());
    // Mixes both line ends with an empty line: 4 + 5 + 1 + 6 = 16 bytes in four lines. The sum
    // only comes out if the line-end bytes and the empty line are counted too.
    const std::string text = "one\ntwo\r\n\nthree\n";
    input(text);
    EXPECT_TRUE(session.run()) << presenter.dump();
    settle();
    EXPECT_EQ(session.engine()->fileIn()->LineCount, 4u);
    EXPECT_EQ(session.engine()->bytesConsumed(), text.size());
}

// Presses stop a while after the reading began, as a user would at the window.
class StoppingHost : public CEngineHost {
public:
    explicit StoppingHost(CVoice* engine) : m_engine(engine) {}
    void processPendingMessages() override
    {
        // The clock starts at the first call, not at construction, so time spent before the
        // reading does not count. From 250 ms on, every further call asks for the stop again.
        const auto now = std::chrono::steady_clock::now();
        if (++m_calls == 1)
            m_first = now;
        else if (now - m_first >= std::chrono::milliseconds(250))
            m_engine->Stop();
    }
    void repaintProgress() override {}
    void readingStateChanged(RunState) override {}

private:
    CVoice* m_engine;
    int m_calls = 0;
    std::chrono::steady_clock::time_point m_first;
};

TEST_F(SessionTest, StopEndsTheWaitForAPipeThatSaysNothing)
{
    ASSERT_TRUE(session.create());
    ini.IN_TEXT = dir.filePath("in.fifo").toStdString();
    ASSERT_EQ(::mkfifo(ini.IN_TEXT.c_str(), 0600), 0);
    // The test holds the writing end open and writes nothing.
    const int writer = ::open(ini.IN_TEXT.c_str(), O_RDWR | O_CLOEXEC);
    // Opening a FIFO for reading and writing returns at once on Linux, where opening it only for
    // writing would wait for a reader. While this end is open the reader gets no end of file, so
    // only the stop can end the wait.
    ASSERT_GE(writer, 0);
    ini.EOFMSG = 1;
    // The host needs the engine's address, which exists only after create() has succeeded.
    StoppingHost host(session.engine());
    session.engine()->setHost(&host);
    EXPECT_TRUE(session.run()) << "a stop is a success";
    settle();
    ::close(writer);
    EXPECT_EQ(session.engine()->fileIn()->LineCount, 0u);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// Keeps the announcements in the order they were made, and the states.
class AnnouncementHost : public CEventLoopHost {
public:
    // States are kept as text, so a failed comparison prints readable names.
    void readingStateChanged(RunState state) override { states.push_back(runStateText(state)); }
    void announcing(const std::string& markup) override { announced.push_back(markup); }

    std::vector<std::string> announced;
    std::vector<std::string> states;
};

// Compared character by character with what the engine announces, including the spaces around the
// equals sign.
std::string lineNumberMarkup(int n)
{
    return "<pitch absmiddle=\"0\"><context ID = \"number_cardinal\">" + std::to_string(n) +
           "</context>行目<silence msec=\"50\"/></pitch>";
}

TEST_F(SessionTest, FromLinePassesOverTheLinesBeforeItAndCountsThem)
{
    ASSERT_TRUE(session.create());
    const std::string tail = "The third line.\r\nAnd the last one.\r\n";
    const std::string text = "First line here.\r\n\r\n" + tail;
    input(text);
    ini.LINENO = 1;
    AnnouncementHost host;
    session.engine()->setHost(&host);
    // Lines count from 1 and the empty one counts as well: run(3) passes over the first line and
    // the empty second, then reads the two lines of the tail.
    EXPECT_TRUE(session.run(3)) << presenter.dump();
    settle();
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(host.announced, (std::vector<std::string>{lineNumberMarkup(3), lineNumberMarkup(4)}));
    // The search for the starting line is a state of its own, entered once before the writing.
    EXPECT_EQ(host.states, (std::vector<std::string>{"Searching", "Writing"}));
    EXPECT_EQ(session.engine()->fileIn()->LineCount, 4u);
    EXPECT_EQ(session.engine()->bytesConsumed(), text.size()) << "the progress counts the lines passed over";

    // Without the numbers the reading is the tail's own (both after the
    // engine's first utterance, which may come out a few samples longer).
    ini.LINENO = 0;
    EXPECT_TRUE(session.run(3)) << presenter.dump();
    // Taken before the next run, which replaces the figures of the last written file.
    const std::uint64_t fromThree = session.fileStream()->lastWritten().dataBytes;
    input(tail);
    ASSERT_TRUE(session.run()) << presenter.dump();
    const std::uint64_t tailBytes = session.fileStream()->lastWritten().dataBytes;
    // Rules out two silent files, which would also agree within the one percent allowed below.
    ASSERT_GT(tailBytes, 0u);
    EXPECT_NEAR(double(fromThree), double(tailBytes), double(tailBytes) * 0.01);
}

TEST_F(SessionTest, FromLinePastTheEndEndsAsAnEmptyTextDoes)
{
    ASSERT_TRUE(session.create());
    input("one\r\ntwo\r\n");
    ini.LINENO = 1;
    AnnouncementHost host;
    session.engine()->setHost(&host);
    EXPECT_TRUE(session.run(3)) << presenter.dump();
    settle();
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_TRUE(host.announced.empty());
    EXPECT_EQ(session.engine()->fileIn()->LineCount, 2u);
    EXPECT_EQ(session.fileStream()->lastWritten().dataBytes, 0u);
}

} // namespace
