// SPDX-License-Identifier: GPL-3.0-or-later
// sd_orvel under a real speech-dispatcher of the test's own, heard on the
// test run's private null sink as a user of the desktop would hear it.
#include "tests/support/SoundMonitor.h"
#include "tests/support/SpeechdModule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

namespace {

std::string sinkName()
{
    const QByteArray sink = qgetenv("ORVEL_PULSE_SINK");
    return sink.isEmpty() ? std::string("orvel_null") : sink.toStdString();
}

std::string lines(const std::vector<std::string>& block)
{
    std::string out;
    for (const std::string& l : block)
        out += l + "\n";
    return out;
}

// Loud 20 ms windows recorded from `from` on.
int loudWindows(const Monitor& monitor, size_t from = 0)
{
    return monitor.loudWindowsAndCrossings(from).first;
}

struct Heard {
    const char* language;
    const char* text;
};

TEST(SpeechdDaemon, MessagesThroughSpdSayAreHeardOnTheSink)
{
    PrivateDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.ok()) << dispatcher.failure();
    for (const Heard& h : {Heard{"ja", "今日は良い天気です。GitHubで確認してください。"},
                           Heard{"en-US", "The quick brown fox jumps over the lazy dog."}}) {
        Monitor monitor(sinkName());
        ASSERT_TRUE(monitor.ok());
        ASSERT_EQ(dispatcher.spdSay({"-w", "-o", "orvel", "-l", h.language, h.text}), 0) << h.language;
        monitor.waitFor(monitor.count() + kMonitorRate / 2); // the tail of the sound
        EXPECT_GT(loudWindows(monitor), 25) << h.language << ": heard for at least half a second\n"
                                            << dispatcher.moduleLog().toStdString();
    }
}

TEST(SpeechdDaemon, TheDefaultModuleForJapaneseSpeaksWithoutBeingNamed)
{
    // As a user sets it in speechd.conf; the message names no module.
    PrivateDispatcher dispatcher(
        QStringLiteral("LanguageDefaultModule \"ja\" \"orvel\"\nDefaultLanguage \"ja\""));
    ASSERT_TRUE(dispatcher.ok()) << dispatcher.failure();
    Monitor monitor(sinkName());
    ASSERT_TRUE(monitor.ok());
    ASSERT_EQ(dispatcher.spdSay({"-w", "今日は良い天気です。GitHubで確認してください。"}), 0);
    monitor.waitFor(monitor.count() + kMonitorRate / 2);
    EXPECT_GT(loudWindows(monitor), 25) << dispatcher.moduleLog().toStdString();
}

// When the server asks a module to play itself, the sound goes through Orvel's
// own output; the marks still come when their sound has been heard.
TEST(SpeechdModuleAudio, PlaysThroughOrvelsOwnOutputWhenAsked)
{
    Monitor monitor(sinkName());
    ASSERT_TRUE(monitor.ok());
    ModulePipe module;
    ASSERT_TRUE(module.start("pulse"));
    module.send("SET\nlanguage=ja\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    module.send("SPEAK\n<speak>今日は良い天気です。<mark name=\"heard\"/>GitHub</speak>\n.\n");
    const auto events = module.untilEnd();
    const size_t endedAt = monitor.count();
    EXPECT_EQ(events.back(), "702 END");
    EXPECT_EQ(marksOf(events), (std::vector<QByteArray>{"heard"}));
    EXPECT_TRUE(audioOf(events).empty()) << "no audio block goes to the server";
    EXPECT_GT(loudWindows(monitor), 25) << "heard on the sink before the end was told";
    monitor.waitFor(endedAt + kMonitorRate / 2);
    EXPECT_LT(loudWindows(monitor, endedAt + kMonitorRate / 5), 3)
        << "the end is told when the sound has ended";
}

// A sound server of the test's own, with one null sink, that the test can end
// and start again on the same socket; the test run's own server is left alone.
class RestartableServer {
public:
    RestartableServer() { m_ok = start(); }
    ~RestartableServer()
    {
        thaw();
        stop();
    }
    bool ok() const { return m_ok; }
    QString address() const { return "unix:" + QDir(m_dir.path()).filePath("native"); }
    bool start()
    {
        const QDir dir(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("PULSE_RUNTIME_PATH", dir.path());
        env.insert("PULSE_STATE_PATH", dir.filePath("state"));
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.remove("PULSE_SERVER");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                       "--load=module-native-protocol-unix socket=" + dir.filePath("native") +
                                           " auth-anonymous=1",
                                       "--load=module-null-sink sink_name=" + QString::fromStdString(kSink)});
        if (!m_process.waitForStarted(10000))
            return false;
        // Ready once it answers on its socket.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && m_process.state() == QProcess::Running) {
            QProcess pactl;
            pactl.start("pactl", {"-s", address(), "info"});
            if (pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit &&
                pactl.exitCode() == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // As a crash would: at once, without a word to its clients.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    void freeze() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void thaw()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGCONT);
    }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

    static constexpr const char* kSink = "orvel_restart";

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ok = false;
};

// The module and the test's monitors reach the test's own server through the environment.
class ServerEnvironment {
public:
    explicit ServerEnvironment(const QString& address) : m_old(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address.toUtf8());
    }
    ~ServerEnvironment() { qputenv("PULSE_SERVER", m_old); }

private:
    QByteArray m_old;
};

class SpeechdSoundServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok()) << server.output().toStdString();
        ASSERT_TRUE(module.start("pulse"));
        module.send("SET\nlanguage=en-US\n.\n");
        ASSERT_EQ(module.until({"203 OK SETTINGS", "3"}).back(), "203 OK SETTINGS RECEIVED");
    }
    // The reply to SPEAK.
    std::string speak(const QByteArray& text = "The sound server is back again.")
    {
        module.send("SPEAK\n<speak>" + text + "</speak>\n.\n");
        const auto replies = module.until({"200 ", "3", "4"});
        return replies.empty() ? "(no reply)" : replies.back().toStdString();
    }
    // The event that ended the message.
    std::string ending()
    {
        const auto events = module.untilEnd();
        return events.empty() ? "(none)" : events.back().toStdString();
    }
    // A message spoken to its end and heard on the server's sink.
    void expectHeard(const char* when)
    {
        Monitor monitor(RestartableServer::kSink);
        ASSERT_TRUE(monitor.ok()) << when;
        ASSERT_EQ(speak(), "200 OK SPEAKING") << when;
        EXPECT_EQ(ending(), "702 END") << when;
        EXPECT_GT(loudWindows(monitor), 25) << when << ": heard for at least half a second";
    }

    RestartableServer server;
    ServerEnvironment environment{server.address()};
    ModulePipe module;
};

// The module plays through Orvel's own output: a server that restarted is
// found again, and one that is gone is told as a failure, not as a stop.
TEST_F(SpeechdSoundServerTest, ARestartedServerIsFoundAgainAndAMissingOneIsAFailure)
{
    expectHeard("before the restart");
    server.stop();
    ASSERT_TRUE(server.start());
    expectHeard("after a restart between two messages");

    server.stop();
    // The stream the module holds breaks as it plays; then it knows, and says so.
    ASSERT_EQ(speak(), "200 OK SPEAKING");
    EXPECT_EQ(ending(), "703 STOP") << "no message can end well without a server";
    EXPECT_EQ(speak(), "401 ERROR NO SOUND OUTPUT");
    EXPECT_EQ(speak(), "401 ERROR NO SOUND OUTPUT");
    ASSERT_TRUE(server.start());
    expectHeard("once the server is back");
}

// A server that stops answering ends the message; STOP is still answered at
// once, and the module speaks again when the server does.
TEST_F(SpeechdSoundServerTest, AFrozenServerEndsTheMessageAndTheNextOnePlaysWhenItAnswers)
{
    const QByteArray longText = QByteArray("A long sentence for the sound server to hang in. ").repeated(20);
    expectHeard("before the freeze");
    ASSERT_EQ(speak(longText), "200 OK SPEAKING");
    ASSERT_EQ(module.until({"701 "}).back(), "701 BEGIN");
    server.freeze();
    EXPECT_EQ(ending(), "703 STOP") << "a hung server ends the message";
    server.thaw();
    expectHeard("after the thaw");

    ASSERT_EQ(speak(longText), "200 OK SPEAKING");
    server.freeze();
    module.send("STOP\n");
    EXPECT_EQ(ending(), "703 STOP");
    server.thaw();
    expectHeard("after the second thaw");
}

class SpeechdClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dispatcher.ok()) << dispatcher.failure();
        ASSERT_TRUE(client.ok());
        for (const char* setting :
             {"SET SELF CLIENT_NAME orvel:test:main", "SET SELF NOTIFICATION ALL on",
              "SET SELF OUTPUT_MODULE orvel", "SET SELF LANGUAGE ja", "SET SELF SSML_MODE on"})
            ASSERT_EQ(client.command(setting).back().substr(0, 1), "2") << setting;
    }
    // The next event's final line and the mark name of an index mark.
    std::pair<std::string, std::string> nextEvent()
    {
        const std::vector<std::string> e = client.event();
        if (e.empty())
            return {"(none)", ""};
        return {e.back(), e.size() >= 2 && e.back() == "700 INDEX MARK" ? e[e.size() - 2].substr(4) : ""};
    }
    PrivateDispatcher dispatcher;
    SsipClient client{dispatcher.socketPath()};
};

TEST_F(SpeechdClientTest, IndexMarksArriveInOrder)
{
    const auto queued = client.speak("<speak>一つ目<mark name=\"one\"/>二つ目<mark name=\"two\"/>"
                                     "GitHub<mark name=\"three\"/>終わり</speak>");
    ASSERT_EQ(queued.back(), "225 OK MESSAGE QUEUED") << lines(queued);
    std::vector<std::string> events, marks;
    for (int i = 0; i < 10; ++i) {
        const auto [last, mark] = nextEvent();
        events.push_back(last);
        if (!mark.empty())
            marks.push_back(mark);
        if (last == "702 END" || last == "703 STOP" || last == "(none)")
            break;
    }
    EXPECT_EQ(events.front(), "701 BEGIN");
    EXPECT_EQ(events.back(), "702 END") << lines(events);
    EXPECT_EQ(marks, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(SpeechdClientTest, StopEndsTheSound)
{
    Monitor monitor(sinkName());
    ASSERT_TRUE(monitor.ok());
    std::string text = "<speak>";
    for (int i = 0; i < 20; ++i)
        text += "今日は良い天気です。GitHubで確認してください。";
    ASSERT_EQ(client.speak(text + "</speak>").back(), "225 OK MESSAGE QUEUED");
    ASSERT_EQ(nextEvent().first, "701 BEGIN");
    const std::optional<size_t> loud = monitor.waitLoud(0);
    ASSERT_TRUE(loud.has_value()) << "the message was heard";
    monitor.waitFor(*loud + kMonitorRate / 2);
    EXPECT_EQ(client.command("STOP SELF").back().substr(0, 1), "2");
    const size_t stoppedAt = monitor.count();
    EXPECT_EQ(nextEvent().first, "703 CANCELED");
    // Half a second for what was already on its way; then quiet for a second and a half.
    monitor.waitFor(stoppedAt + kMonitorRate * 2);
    EXPECT_EQ(loudWindows(monitor, stoppedAt + kMonitorRate / 2), 0) << "sound after the stop";
}

} // namespace
