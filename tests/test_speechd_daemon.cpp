// SPDX-License-Identifier: GPL-3.0-or-later
// sd_orvel under a real speech-dispatcher of the test's own, heard on the
// test run's private null sink as a user of the desktop would hear it.
#include "tests/support/SoundMonitor.h"
#include "tests/support/SpeechdModule.h"

#include <QElapsedTimer>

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
