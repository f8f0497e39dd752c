// SPDX-License-Identifier: GPL-3.0-or-later
// Voice objects playing into the sound server's null sink, heard through its
// monitor: sound, pause, purge. What needs no server is in test_spvoice_logic.
#include "speech/platform/SpVoice.h"
#include "speech/sound/AudioOutputs.h"
#include "tests/support/SoundMonitor.h"
#include "tests/support/VoiceTests.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Plays speech into a null sink of the sound server and measures what its monitor records. The
// fixture routes a voice to the sink named in the environment and skips the tests when there is
// none. Each test opens its monitor before it speaks, notes the recorded sample count at a moment
// such as a pause or purge, and then judges the level in a range counted from there.
class SpVoiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

class SoundServerTest : public SpVoiceTest {
protected:
    void SetUp() override
    {
        sink = std::getenv("ORVEL_PULSE_SINK") ? std::getenv("ORVEL_PULSE_SINK") : "";
        if (sink.empty())
            GTEST_SKIP() << "no sound server sink (run through scripts/test.sh)";
        voice = makeVoice();
        SpObjectTokens outputs;
        ASSERT_EQ(voice->GetAudioOutputs("", "", &outputs), S_OK);
        // The output is chosen by comparing sink names, so the voice plays where the monitor
        // listens and not on the default device.
        for (const SpTokenPtr& t : outputs.items())
            if (AudioOutputs::sinkName(t) == sink)
                voice->putref_AudioOutput(t);
    }

    std::string sink;
    std::unique_ptr<SpVoice> voice;
    const QString longText = QStringLiteral(
        "This is a long text that keeps the voice busy for several seconds, so that pausing, resuming and "
        "purging it can be heard on the monitor of the sound server's sink while it plays.");
};

TEST_F(SoundServerTest, SpeechIsHeardOnTheSinkAndWaitEndsWithIt)
{
    Monitor monitor(sink);
    ASSERT_TRUE(monitor.ok());
    // Taken before Speak, so that sound which starts at once still falls inside the range
    // searched.
    const size_t start = monitor.count();
    ASSERT_EQ(voice->Speak("Hello from Orvel.", SVSFlagsAsync, nullptr), S_OK);
    ASSERT_TRUE(monitor.waitLoud(start).has_value());
    SpVoiceStatus status;
    voice->get_Status(&status);
    EXPECT_EQ(status.RunningState, SRSEIsSpeaking);
    // "Hello from Orvel." has 17 characters: 5 + 1 + 4 + 1 + 6.
    EXPECT_EQ(status.InputSentenceLength, 17);
    ASSERT_TRUE(waitDone(voice.get()));
    const size_t end = monitor.count();
    ASSERT_TRUE(monitor.waitFor(end + kWindow * 10));
    // The first five windows are left out, as sound already handed to the server may still run
    // through them.
    EXPECT_LT(monitor.rms(end + kWindow * 5, end + kWindow * 10), kQuiet)
        << "sound went on after the wait ended";
}

TEST_F(SoundServerTest, PauseHoldsTheSoundAndResumeContinues)
{
    Monitor monitor(sink);
    ASSERT_TRUE(monitor.ok());
    voice->Speak(longText, SVSFlagsAsync, nullptr);
    ASSERT_TRUE(monitor.waitLoud(monitor.count()).has_value());
    voice->Pause();
    const size_t paused = monitor.count();
    ASSERT_TRUE(monitor.waitFor(paused + kWindow * 40));
    EXPECT_LT(monitor.rms(paused + kWindow * 5, paused + kWindow * 40), kQuiet);
    // Starts as true, so that the false expected below must come from the call.
    bool done = true;
    voice->WaitUntilDone(50, &done);
    EXPECT_FALSE(done) << "a paused voice has not finished";
    voice->Resume();
    EXPECT_TRUE(monitor.waitLoud(monitor.count()).has_value());
    // Ends the long text here, so that the test need not wait until it has been spoken.
    voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr);
    EXPECT_TRUE(waitDone(voice.get(), 2000));
}

TEST_F(SoundServerTest, PurgeSilencesAtOnceAndDiscardsTheQueue)
{
    Monitor monitor(sink);
    ASSERT_TRUE(monitor.ok());
    voice->Speak(longText, SVSFlagsAsync, nullptr);
    voice->Speak(longText, SVSFlagsAsync, nullptr);
    // The purge has to meet sound that is playing, with the second text still queued behind it.
    ASSERT_TRUE(monitor.waitLoud(monitor.count()).has_value());
    ASSERT_EQ(voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr), S_OK);
    const size_t purged = monitor.count();
    EXPECT_TRUE(waitDone(voice.get(), 1000));
    ASSERT_TRUE(monitor.waitFor(purged + kWindow * 30));
    // Had the queue survived, the second text would be heard within these windows.
    EXPECT_LT(monitor.rms(purged + kWindow * 5, purged + kWindow * 30), kQuiet);
    SpVoiceStatus status;
    voice->get_Status(&status);
    EXPECT_EQ(status.RunningState, SRSEDone);
    // The object speaks again normally afterwards.
    const size_t again = monitor.count();
    voice->Speak("Again.", SVSFlagsAsync, nullptr);
    EXPECT_TRUE(monitor.waitLoud(again).has_value());
    EXPECT_TRUE(waitDone(voice.get()));
}

} // namespace
