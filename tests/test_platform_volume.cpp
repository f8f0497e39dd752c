// SPDX-License-Identifier: GPL-3.0-or-later
// The volume window on a real sink of the sound server: it changes the sink
// as pactl sees it, and follows the changes pactl makes while it is open.
#include "dialogs/platform/AudioVolumeDialog.h"
#include "dialogs/platform/PlatformDialogs.h"
#include "speech/platform/PlatformWindows.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/SecondSink.h"
#include "tests/support/VoiceTests.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kAudioVolume = QString::fromLatin1(SPDUI_AudioVolume);
// The fixture creates the sink under this name and the pactl calls address it by the same one, so
// the two cannot drift apart.
const QString kSink = QStringLiteral("orvel_volume_test");

// Runs pactl to its end and returns its standard output without the final line break. If the
// program cannot be started the result is empty.
QString pactl(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The percentages pactl shows for the sink's channels.
QStringList sinkPercents()
{
    // One entry for each channel, without the percent sign: a stereo sink at 40% gives "40" twice.
    QStringList percents;
    const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    for (auto it = percent.globalMatch(pactl({QStringLiteral("get-sink-volume"), kSink})); it.hasNext();)
        percents << it.next().captured(1);
    return percents;
}

// Compares the end of pactl's answer, so empty output counts as not muted.
bool sinkMuted()
{
    return pactl({QStringLiteral("get-sink-mute"), kSink}).endsWith(QStringLiteral("yes"));
}

// Processes events until the condition holds; false after ms.
bool waitUntil(const std::function<bool()>& condition, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds gives true even when
    // ms is 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The window can take in changes from the server only while events are processed, so a
        // plain sleep here would keep the condition from coming true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Finds the output by its id, "pulse/" followed by the sink name. The result is null when the
// server has no such sink, so callers check it first.
SpTokenPtr outputOf(SpVoice* voice, const QString& sink)
{
    SpObjectTokens outputs;
    voice->GetAudioOutputs(QString(), QString(), &outputs);
    for (const SpTokenPtr& token : outputs.items()) {
        if (token->Id() == QStringLiteral("pulse/") + sink)
            return token;
    }
    return nullptr;
}

class PlatformVolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sink.loaded());
        registerPlatformDialogs(context);
    }
    void TearDown() override { SpPlatformWindows::unregisterAll(); }

    // A sink of this test alone: the others keep their volume whatever happens here.
    SecondSink sink{kSink, QStringLiteral("Orvel_Volume_Test")};
    DialogContext context;
};

TEST_F(PlatformVolumeTest, OfferedForTheDefaultAndEveryChosenSink)
{
    auto voice = makeVoice();
    ASSERT_TRUE(voice);
    bool supported = false;
    EXPECT_EQ(voice->IsUISupported(kAudioVolume, &supported), S_OK);
    EXPECT_TRUE(supported); // no output chosen: the default sink
    SpObjectTokens outputs;
    ASSERT_EQ(voice->GetAudioOutputs(QString(), QString(), &outputs), S_OK);
    // At least two, the test's own sink and one more, so the loop really switches between outputs.
    ASSERT_GE(outputs.Count(), 2);
    for (const SpTokenPtr& output : outputs.items()) {
        SCOPED_TRACE(output->Id().toStdString());
        ASSERT_EQ(voice->putref_AudioOutput(output), S_OK);
        // Set back for each output, so that the true of the previous one cannot pass for an
        // answer.
        supported = false;
        EXPECT_EQ(voice->IsUISupported(kAudioVolume, &supported), S_OK);
        EXPECT_TRUE(supported);
    }
}

TEST_F(PlatformVolumeTest, TheWindowChangesTheSinkAndFollowsOtherPrograms)
{
    // Gives the slider a known first position of 100, whatever volume the new sink started with.
    pactl({QStringLiteral("set-sink-volume"), kSink, QStringLiteral("100%")});
    auto voice = makeVoice();
    ASSERT_TRUE(voice);
    const SpTokenPtr output = outputOf(voice.get(), kSink);
    ASSERT_TRUE(output);
    ASSERT_EQ(voice->putref_AudioOutput(output), S_OK);

    QString title;
    // No volume is negative, so a -1 left over shows that the lambda never ran.
    int shownAtFirst = -1;
    QStringList afterSlider, afterAbove100;
    bool mutedByBox = false, followedVolume = false, followedMute = false;
    const auto answer = onNextDialog<AudioVolumeDialog>([&](AudioVolumeDialog* d) {
        title = d->windowTitle();
        shownAtFirst = d->volumeSlider()->value();
        d->volumeSlider()->setValue(40);
        // Read without waiting: the new volume must have reached the server by the time setValue
        // returns.
        afterSlider = sinkPercents();
        d->volumeSlider()->setValue(130); // above the normal level, as the server allows
        afterAbove100 = sinkPercents();
        d->muteBox()->click();
        mutedByBox = sinkMuted();
        // Another program moves the sink while the window is open.
        pactl({QStringLiteral("set-sink-volume"), kSink, QStringLiteral("75%")});
        // The slider was left at 130, so a value of 75 can only have come from pactl's change.
        followedVolume = waitUntil([&] { return d->volumeSlider()->value() == 75; });
        pactl({QStringLiteral("set-sink-mute"), kSink, QStringLiteral("0")});
        // The box was checked by the click above, and only the unmuting from outside can clear it.
        followedMute = waitUntil([&] { return !d->muteBox()->isChecked(); });
        d->accept();
    });
    EXPECT_EQ(voice->DisplayUI(nullptr, QStringLiteral("Orvel_Volume_Test Audio Volume"), kAudioVolume),
              S_OK);
    EXPECT_EQ(title, QStringLiteral("Orvel_Volume_Test Audio Volume"));
    EXPECT_EQ(shownAtFirst, 100);
    EXPECT_EQ(afterSlider, (QStringList{QStringLiteral("40"), QStringLiteral("40")}));
    EXPECT_EQ(afterAbove100, (QStringList{QStringLiteral("130"), QStringLiteral("130")}));
    EXPECT_TRUE(mutedByBox);
    EXPECT_TRUE(followedVolume);
    EXPECT_TRUE(followedMute);
    // The window left the sink as it was last set.
    EXPECT_EQ(sinkPercents(), (QStringList{QStringLiteral("75"), QStringLiteral("75")}));
}

// The voice keeps its chosen output after the sink is gone. The volume window must then be refused
// and not fall back to the default sink, as it would with no output chosen.
TEST_F(PlatformVolumeTest, AGoneSinkIsNoLongerOfferedAndShowsNothing)
{
    auto voice = makeVoice();
    ASSERT_TRUE(voice);
    const SpTokenPtr output = outputOf(voice.get(), kSink);
    ASSERT_TRUE(output);
    ASSERT_EQ(voice->putref_AudioOutput(output), S_OK);
    sink.unload();
    // Starts as true, so the check below fails if the call leaves the result unwritten.
    bool supported = true;
    EXPECT_EQ(voice->IsUISupported(kAudioVolume, &supported), S_OK);
    EXPECT_FALSE(supported);
    EXPECT_EQ(voice->DisplayUI(nullptr, QString(), kAudioVolume), E_NOTIMPL);
}

} // namespace
