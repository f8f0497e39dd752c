// SPDX-License-Identifier: GPL-3.0-or-later
// Audio outputs and playback on a real sound server: the test script's null
// sink (ORVEL_PULSE_SINK), heard through its monitor.
#include "speech/core/SpTypes.h"
#include "speech/platform/SpVoice.h"
#include "speech/sound/AudioOutputs.h"
#include "speech/sound/FormatConverter.h"
#include "speech/sound/PulseOutput.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/PrivateSoundServer.h"
#include "tests/support/SecondSink.h"
#include "tests/support/SoundMonitor.h"
#include "tests/support/UserFolders.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string testSink()
{
    const char* sink = std::getenv("ORVEL_PULSE_SINK");
    return sink ? sink : "";
}

// Set by one thread, waited for by another.
class Flag {
public:
    void set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_changed.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// A tone in the layout of a format type (same-rate conversion only changes width and channels).
std::string toneBytes(int type, double seconds, double hz = 440.0)
{
    const int rate = SpAudioFormat::samplesPerSec(type);
    std::vector<std::int16_t> samples(size_t(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(10000 * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    std::string out;
    FormatConverter(rate, type).process(samples.data(), samples.size(), &out);
    return out;
}

class PulseTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_sink = testSink();
        if (m_sink.empty())
            GTEST_SKIP() << "ORVEL_PULSE_SINK is not set: run through scripts/test.sh";
    }
    std::unique_ptr<PulseOutput> open(int type)
    {
        std::unique_ptr<PulseOutput> out;
        EXPECT_EQ(PulseOutput::open(m_sink, type, &out), S_OK);
        return out;
    }
    std::string m_sink;
};

TEST_F(PulseTest, sinksAreListedWithTheDefault)
{
    std::vector<SpTokenPtr> outputs;
    ASSERT_EQ(AudioOutputs::list(&outputs), S_OK);
    SpTokenPtr ours;
    for (const SpTokenPtr& token : outputs) {
        if (AudioOutputs::sinkName(token) == m_sink)
            ours = token;
    }
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->Id(), QString::fromStdString("pulse/" + m_sink));
    QString description;
    ASSERT_EQ(ours->GetDescription(0x411, &description), S_OK);
    if (m_sink == "orvel_null") {
        EXPECT_EQ(description, QStringLiteral("Orvel_Null_Output"));
    }
    EXPECT_FALSE(description.isEmpty());
    QString value;
    EXPECT_EQ(ours->GetAttribute(QStringLiteral("Name"), &value), S_OK);
    EXPECT_EQ(value, description);
    EXPECT_EQ(ours->GetAttribute(QStringLiteral("Vendor"), &value), S_OK);
    EXPECT_EQ(value, QStringLiteral("PulseAudio"));
    EXPECT_EQ(ours->GetAttribute(QStringLiteral("Gender"), &value), S_OK);
    EXPECT_TRUE(value.isEmpty());

    const SpTokenPtr def = AudioOutputs::defaultOutput();
    ASSERT_NE(def, nullptr);
    EXPECT_FALSE(AudioOutputs::sinkName(def).empty());
    EXPECT_TRUE(std::any_of(outputs.begin(), outputs.end(),
                            [&](const SpTokenPtr& t) { return t->Id() == def->Id(); }));
    EXPECT_EQ(AudioOutputs::sinkName(nullptr), "");

    std::unique_ptr<PulseOutput> out;
    EXPECT_TRUE(Failed(PulseOutput::open("orvel_no_such_sink", 22, &out)));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(PulseOutput::open("", 22, &out), S_OK) << "empty name: the default sink";
}

class PlaybackTest : public PulseTest, public testing::WithParamInterface<int> {};

TEST_P(PlaybackTest, toneIsHeardAtItsPitchAndLength)
{
    const int type = GetParam();
    Monitor monitor(m_sink);
    ASSERT_TRUE(monitor.ok());
    auto out = open(type);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->formatType(), type);
    const size_t start = monitor.count();

    const std::string tone = toneBytes(type, 0.6);
    ASSERT_EQ(out->write(tone.data(), tone.size()), S_OK);
    ASSERT_EQ(out->drain(), S_OK);
    ASSERT_TRUE(monitor.waitFor(monitor.count() + kMonitorRate / 4)); // the monitor lags the sink a little

    EXPECT_NEAR(monitor.loudWindowsAndCrossings(start).first, 30, 3) << "0.6 s of tone in 20 ms windows";
    // 440 Hz: 880 crossings a second, so 17.6 in each 20 ms window.
    EXPECT_NEAR(monitor.crossingsPerInnerLoudWindow(start), 17.6, 1.0);
}

// Both widths, both channel counts, low and high rates.
INSTANTIATE_TEST_SUITE_P(Formats, PlaybackTest, testing::Values(4, 9, 23, 30, 39));

// Every 8-bit format, two lines each: each line starts from silence and is
// followed by silence, where a server could add a click. The tone's own peak is
// 10000 (some servers mix mono into stereo and back a little louder).
class EightBitTest : public PulseTest, public testing::WithParamInterface<int> {};

TEST_P(EightBitTest, linesStartAndEndWithoutAClick)
{
    const int type = GetParam();
    Monitor monitor(m_sink);
    ASSERT_TRUE(monitor.ok());
    auto out = open(type);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->formatType(), type) << "the voice's own format, whatever goes to the server";
    const size_t start = monitor.count();
    const std::string tone = toneBytes(type, 0.3);
    for (int line = 0; line < 2; ++line) {
        ASSERT_EQ(out->write(tone.data(), tone.size()), S_OK);
        ASSERT_EQ(out->drain(), S_OK);
    }
    out.reset();
    ASSERT_TRUE(monitor.waitFor(monitor.count() + kMonitorRate / 4));

    const std::vector<std::int16_t> heard = monitor.samples();
    int peak = 0;
    for (size_t i = start; i < heard.size(); ++i)
        peak = std::max(peak, std::abs(int(heard[i])));
    EXPECT_LT(peak, 20000) << "a click reaches full scale";
    EXPECT_NEAR(monitor.loudWindowsAndCrossings(start).first, 30, 4) << "both lines are heard";
}

INSTANTIATE_TEST_SUITE_P(Formats, EightBitTest, testing::Range(4, 40, 2),
                         [](const auto& info) { return "type" + std::to_string(info.param); });

TEST_F(PulseTest, pauseHoldsTheSoundAndResumeLosesNothing)
{
    constexpr int type = 22;
    Monitor monitor(m_sink);
    ASSERT_TRUE(monitor.ok());
    auto out = open(type);
    ASSERT_NE(out, nullptr);
    const size_t start = monitor.count();
    const std::string tone = toneBytes(type, 1.5);
    std::atomic<bool> written{false};
    HRESULT writeResult = E_FAIL;
    HRESULT drainResult = E_FAIL;
    std::thread player([&] {
        writeResult = out->write(tone.data(), tone.size());
        written = true;
        drainResult = out->drain();
    });

    const auto loud = monitor.waitLoud(start);
    ASSERT_TRUE(loud.has_value());
    out->pause();
    // Whatever the sink had already taken plays out first; after that, silence.
    const size_t paused = monitor.count() + kMonitorRate / 5;
    ASSERT_TRUE(monitor.waitFor(paused + kMonitorRate / 2));
    EXPECT_LT(monitor.rms(paused, paused + kMonitorRate / 2), kQuiet) << "corked stream must be silent";
    EXPECT_FALSE(written) << "a write into a corked stream waits";

    out->resume();
    player.join();
    EXPECT_EQ(writeResult, S_OK);
    EXPECT_EQ(drainResult, S_OK);
    ASSERT_TRUE(monitor.waitFor(monitor.count() + kMonitorRate / 4));
    EXPECT_NEAR(monitor.loudWindowsAndCrossings(start).first, 75, 4) << "all 1.5 s are heard, none twice";
}

TEST_F(PulseTest, abortWakesABlockedWriteAndResetAllowsMore)
{
    constexpr int type = 6;
    Monitor monitor(m_sink);
    ASSERT_TRUE(monitor.ok());
    auto out = open(type);
    ASSERT_NE(out, nullptr);
    const size_t start = monitor.count();
    const std::string longTone = toneBytes(type, 30.0);
    HRESULT writeResult = E_FAIL;
    std::thread player([&] { writeResult = out->write(longTone.data(), longTone.size()); });

    ASSERT_TRUE(monitor.waitLoud(start).has_value());
    out->abort();
    player.join();
    EXPECT_EQ(writeResult, S_FALSE);
    EXPECT_EQ(out->drain(), S_FALSE);
    EXPECT_EQ(out->write(longTone.data(), 100), S_FALSE) << "aborted until reset";

    // The flushed remainder is not heard.
    const size_t after = monitor.count() + kMonitorRate / 5;
    ASSERT_TRUE(monitor.waitFor(after + kMonitorRate / 2));
    EXPECT_LT(monitor.rms(after, after + kMonitorRate / 2), kQuiet);

    out->reset();
    const size_t again = monitor.count();
    const std::string shortTone = toneBytes(type, 0.3);
    EXPECT_EQ(out->write(shortTone.data(), shortTone.size()), S_OK);
    EXPECT_EQ(out->drain(), S_OK);
    EXPECT_TRUE(monitor.waitLoud(again).has_value());
}

TEST_F(PulseTest, abortReleasesADrainHeldByPause)
{
    auto out = open(22);
    ASSERT_NE(out, nullptr);
    const std::string tone = toneBytes(22, 0.05);
    ASSERT_EQ(out->write(tone.data(), tone.size()), S_OK);
    out->pause();
    HRESULT drainResult = E_FAIL;
    Flag started;
    std::thread drainer([&] {
        started.set();
        drainResult = out->drain();
    });
    // Aborted before or while the drain waits, it ends the same way.
    ASSERT_TRUE(started.wait());
    out->abort();
    drainer.join();
    EXPECT_EQ(drainResult, S_FALSE);
}

// A server that answers is never taken for a hung one, however long a pause
// holds the drain: it keeps answering the stream's timing queries.
TEST_F(PulseTest, aLongPauseOnALiveServerIsNoHang)
{
    auto out = open(22);
    ASSERT_NE(out, nullptr);
    const std::string tone = toneBytes(22, 0.05);
    ASSERT_EQ(out->write(tone.data(), tone.size()), S_OK);
    out->pause();
    HRESULT drainResult = E_FAIL;
    Flag drained;
    std::thread drainer([&] {
        drainResult = out->drain();
        drained.set();
    });
    // Longer than the bound for a server that answers nothing.
    EXPECT_FALSE(drained.wait(6s)) << std::hex << drainResult;
    out->resume();
    EXPECT_TRUE(drained.wait());
    drainer.join();
    EXPECT_EQ(drainResult, S_OK);
}

// The connections this process holds under the program's name (the test's
// own monitor connects under another).
int orvelClients()
{
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("clients")});
    p.waitForFinished();
    const QByteArray pid =
        "application.process.id = \"" + QByteArray::number(QCoreApplication::applicationPid()) + "\"";
    int count = 0;
    for (const QByteArray& client : p.readAllStandardOutput().split('#'))
        count += client.contains("application.name = \"Orvel\"") && client.contains(pid) ? 1 : 0;
    return count;
}

TEST_F(PulseTest, sinksComingAndGoingAreSeenOverTheOneConnection)
{
    auto hasSink = [](const std::string& name) {
        std::vector<SpTokenPtr> outputs;
        AudioOutputs::list(&outputs);
        return std::any_of(outputs.begin(), outputs.end(),
                           [&](const SpTokenPtr& t) { return AudioOutputs::sinkName(t) == name; });
    };
    auto out = open(22);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(hasSink("orvel_pulse_second"));
    EXPECT_EQ(orvelClients(), 1) << "the output and the list share one connection";
    {
        SecondSink second(QStringLiteral("orvel_pulse_second"), QStringLiteral("Second"));
        ASSERT_TRUE(second.loaded());
        EXPECT_TRUE(hasSink("orvel_pulse_second"));
        second.unload();
        EXPECT_FALSE(hasSink("orvel_pulse_second"));
    }
    EXPECT_EQ(orvelClients(), 1);
}

void setDefaultSink(const std::string& name)
{
    QProcess::execute(QStringLiteral("pactl"),
                      {QStringLiteral("set-default-sink"), QString::fromStdString(name)});
}

// A device the user chose is never swapped for another: when it goes away
// during a line, the line fails instead of going on elsewhere unheard.
TEST_F(PulseTest, aChosenSinkThatGoesAwayEndsThePlayback)
{
    SecondSink chosen(QStringLiteral("orvel_pulse_chosen"), QStringLiteral("Chosen"));
    ASSERT_TRUE(chosen.loaded());
    std::unique_ptr<PulseOutput> out;
    ASSERT_EQ(PulseOutput::open("orvel_pulse_chosen", 22, &out), S_OK);
    const std::string start = toneBytes(22, 0.2);
    ASSERT_EQ(out->write(start.data(), start.size()), S_OK);

    const std::string rest = toneBytes(22, 5.0);
    HRESULT writeResult = E_FAIL;
    HRESULT drainResult = E_FAIL;
    Flag playing;
    std::thread player([&] {
        playing.set();
        writeResult = out->write(rest.data(), rest.size());
        drainResult = out->drain();
    });
    ASSERT_TRUE(playing.wait());
    chosen.unload();
    player.join();
    EXPECT_TRUE(Failed(writeResult) || Failed(drainResult)) << std::hex << writeResult << " " << drainResult;
    EXPECT_TRUE(Failed(out->write(start.data(), start.size())));
}

// With no device chosen the stream goes wherever the server's default goes.
TEST_F(PulseTest, theDefaultOutputFollowsTheDefaultSink)
{
    SecondSink next(QStringLiteral("orvel_pulse_next"), QStringLiteral("Next"));
    ASSERT_TRUE(next.loaded());
    setDefaultSink(m_sink);
    std::unique_ptr<PulseOutput> out;
    ASSERT_EQ(PulseOutput::open("", 22, &out), S_OK);
    Monitor monitor("orvel_pulse_next");
    ASSERT_TRUE(monitor.ok());
    const size_t start = monitor.count();
    setDefaultSink("orvel_pulse_next");
    const std::string tone = toneBytes(22, 1.0);
    EXPECT_EQ(out->write(tone.data(), tone.size()), S_OK);
    EXPECT_EQ(out->drain(), S_OK);
    ASSERT_TRUE(monitor.waitFor(monitor.count() + kMonitorRate / 4));
    EXPECT_GT(monitor.loudWindowsAndCrossings(start).first, 40) << "the second heard on the new default";
    setDefaultSink(m_sink);
}

TEST(PulseNoServer, noServerMeansNoOutputs)
{
    QTemporaryDir dir;
    ScopedEnv server("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("none")).toStdString());
    std::vector<SpTokenPtr> outputs{nullptr};
    EXPECT_EQ(AudioOutputs::list(&outputs), S_OK);
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(AudioOutputs::defaultOutput(), nullptr);
    std::unique_ptr<PulseOutput> out;
    EXPECT_EQ(PulseOutput::open("", 22, &out), SPERR_NO_AUDIO_SERVER);
    EXPECT_EQ(out, nullptr);
}

// A private server that the test can kill.
class DyingServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_server.start())
            GTEST_SKIP() << "pulseaudio cannot be started";
        ScopedEnv server("PULSE_SERVER", m_server.address());
        ASSERT_EQ(PulseOutput::open("dying", 8, &m_out), S_OK) << "the private server takes no stream";
    }
    void killServer() { m_server.kill(); }
    void freeze() { m_server.freeze(); }
    void thaw() { m_server.thaw(); }
    std::string serverAddress() const { return m_server.address(); }

    PrivateSoundServer m_server{QStringLiteral("dying")};
    std::unique_ptr<PulseOutput> m_out;
};

TEST_F(DyingServerTest, blockedWriteFailsWhenTheServerDies)
{
    const std::string tone = toneBytes(8, 30.0);
    HRESULT writeResult = S_OK;
    Flag started;
    std::thread player([&] {
        started.set();
        writeResult = m_out->write(tone.data(), tone.size());
    });
    // Thirty seconds of sound do not fit the buffer: the write is on its way or blocked, and must fail, not
    // hang.
    ASSERT_TRUE(started.wait());
    killServer();
    player.join();
    EXPECT_EQ(writeResult, SPERR_AUDIO_SERVER_LOST) << std::hex << writeResult;
    EXPECT_EQ(m_out->drain(), SPERR_AUDIO_SERVER_LOST);
    EXPECT_EQ(m_out->write(tone.data(), 64), SPERR_AUDIO_SERVER_LOST);
    m_out->pause();
    m_out->resume();
    m_out->abort();
}

TEST_F(DyingServerTest, pendingDrainFailsWhenTheServerDies)
{
    const std::string tone = toneBytes(8, 0.05);
    ASSERT_EQ(m_out->write(tone.data(), tone.size()), S_OK);
    m_out->pause(); // the drain cannot finish while corked
    HRESULT drainResult = S_OK;
    Flag started;
    std::thread drainer([&] {
        started.set();
        drainResult = m_out->drain();
    });
    ASSERT_TRUE(started.wait());
    killServer();
    drainer.join();
    EXPECT_EQ(drainResult, SPERR_AUDIO_SERVER_LOST);
}

// Runs call on a thread of its own; true when it returned within timeout. The
// thread is joined in any case, so a hung call still ends the test.
bool returnsWithin(std::chrono::milliseconds timeout, const std::function<void()>& call)
{
    Flag returned;
    std::thread t([&] {
        call();
        returned.set();
    });
    const bool inTime = returned.wait(timeout);
    t.join();
    return inTime;
}

TEST_F(DyingServerTest, aFrozenServerFailsWaitsAndLetsAnAbortThroughAtOnce)
{
    const std::string tone = toneBytes(8, 30.0);
    freeze();
    // Nothing answers: the blocked write gives up with a failure, and so does the drain.
    HRESULT writeResult = S_OK;
    Flag written;
    std::thread player([&] {
        writeResult = m_out->write(tone.data(), tone.size());
        written.set();
    });
    if (!written.wait(15s))
        m_out->abort(); // the hang guard
    player.join();
    EXPECT_EQ(writeResult, SPERR_AUDIO_SERVER_NOT_ANSWERING);
    HRESULT drainResult = S_OK;
    EXPECT_TRUE(returnsWithin(15s, [&] { drainResult = m_out->drain(); }));
    EXPECT_EQ(drainResult, SPERR_AUDIO_SERVER_NOT_ANSWERING);

    // A write blocked on the frozen server and the stop that ends it: abort and
    // the resume that follows every purge return at once.
    m_out->reset();
    Flag started;
    std::thread blocked([&] {
        started.set();
        writeResult = m_out->write(tone.data(), tone.size());
    });
    ASSERT_TRUE(started.wait());
    EXPECT_TRUE(returnsWithin(1s, [&] {
        m_out->abort();
        m_out->resume();
    }));
    blocked.join();
    EXPECT_EQ(writeResult, S_FALSE);
    // Pause and resume wait for the server only briefly.
    EXPECT_TRUE(returnsWithin(1500ms, [&] {
        m_out->pause();
        m_out->resume();
    }));
}

TEST_F(DyingServerTest, aReadingOnAFrozenServerStopsAtOnce)
{
    ScopedEnv server("PULSE_SERVER", serverAddress());
    std::unique_ptr<SpVoice> voice;
    ASSERT_EQ(SpVoice::create(&voice), S_OK);
    QString text = QStringLiteral("One.");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral(" The reading goes on for a long while here.");
    ASSERT_EQ(voice->Speak(text, SVSFlagsAsync, nullptr), S_OK);
    // The second sentence is under way once the first went to the server.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    SpVoiceStatus status;
    for (bool done = false; !done && std::chrono::steady_clock::now() < deadline;) {
        voice->get_Status(&status);
        if (status.InputSentencePosition > 0)
            break;
        voice->WaitUntilDone(10, &done);
    }
    ASSERT_GT(status.InputSentencePosition, 0) << "the reading did not get under way";
    freeze();
    // As the reading loop stops: purge, resume, and wait until the voice is done.
    EXPECT_TRUE(returnsWithin(1500ms, [&] {
        voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr);
        voice->Resume();
        voice->WaitUntilDone(-1, nullptr);
    }));
    voice.reset();
    thaw();
}

} // namespace
