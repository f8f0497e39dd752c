// Voice objects on the real engines: formats, file streams, the sound
// server's null sink heard through its monitor, pause, purge and events.
#include "base/SpError.h"
#include "speech/AudioOutputs.h"
#include "speech/SpFileStream.h"
#include "speech/SpVoice.h"
#include "tests/support/Events.h"
#include "tests/support/SoundMonitor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

SpTokenPtr voiceById(SpVoice* voice, const QString& id)
{
    SpObjectTokens tokens;
    EXPECT_EQ(voice->GetVoices("", "", &tokens), S_OK);
    for (const SpTokenPtr& t : tokens.items())
        if (t->Id() == id)
            return t;
    ADD_FAILURE() << "no voice " << id.toStdString();
    return nullptr;
}

std::unique_ptr<SpVoice> makeVoice(const QString& id = QStringLiteral("espeak-ng/en-us"))
{
    std::unique_ptr<SpVoice> voice;
    EXPECT_EQ(SpVoice::create(&voice), S_OK);
    if (voice)
        voice->putref_Voice(voiceById(voice.get(), id));
    return voice;
}

struct WavInfo {
    int rate = 0, channels = 0, format = 0;
    double seconds = 0, rms = 0;
};

WavInfo readWav(const QString& path)
{
    WavInfo w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!f)
        return w;
    std::vector<short> samples(size_t(info.frames * info.channels));
    sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    double sum = 0;
    for (short s : samples)
        sum += double(s) * s;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.format = info.format & SF_FORMAT_SUBMASK;
    w.seconds = double(info.frames) / info.samplerate;
    w.rms = samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
    return w;
}

bool waitDone(SpVoice* voice, int ms = 20000)
{
    bool done = false;
    for (int waited = 0; waited < ms && !done; waited += 10)
        voice->WaitUntilDone(10, &done);
    return done;
}

class SpVoiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

class WavFormat : public SpVoiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(WavFormat, SpeaksIntoAFileInTheStreamFormat)
{
    const int type = GetParam();
    auto voice = makeVoice();
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    stream->format()->put_Type(type);
    const QString path = dir.filePath("out.wav");
    ASSERT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
    voice->putref_AudioOutputStream(stream);
    ASSERT_EQ(voice->Speak("The quick brown fox jumps over the lazy dog.", SVSFlagsAsync, nullptr), S_OK);
    ASSERT_TRUE(waitDone(voice.get()));
    ASSERT_EQ(stream->Close(), S_OK);

    const WavInfo w = readWav(path);
    EXPECT_EQ(w.rate, SpAudioFormat::samplesPerSec(type));
    EXPECT_EQ(w.channels, SpAudioFormat::channels(type));
    EXPECT_EQ(w.format, SpAudioFormat::bitsPerSample(type) == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    EXPECT_GT(w.seconds, 1.5);
    EXPECT_LT(w.seconds, 5.0);
    EXPECT_GT(w.rms, 300.0);
}

INSTANTIATE_TEST_SUITE_P(Types, WavFormat, ::testing::Values(4, 11, 18, 22, 23, 34, 39));

TEST_F(SpVoiceTest, TwoVoicesWriteIntoOneStreamInTurn)
{
    auto english = makeVoice();
    auto japanese = makeVoice(QStringLiteral("espeak-ng/ja"));
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    const QString path = dir.filePath("two.wav");
    ASSERT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
    english->putref_AudioOutputStream(stream);
    japanese->putref_AudioOutputStream(stream);
    double alone = 0;
    for (int i = 0; i < 3; ++i) {
        english->Speak("one line", SVSFlagsAsync, nullptr);
        ASSERT_TRUE(waitDone(english.get()));
        japanese->Speak(QStringLiteral("こんにちは"), SVSFlagsAsync, nullptr);
        ASSERT_TRUE(waitDone(japanese.get()));
        if (i == 0)
            alone = readWav(path).seconds; // the header is right before Close
    }
    stream->Close();
    EXPECT_GT(alone, 0.5);
    EXPECT_NEAR(readWav(path).seconds, 3 * alone, 0.1 * alone);
}

TEST_F(SpVoiceTest, FormatFollowsTheVoiceOnlyWhenAllowed)
{
    auto voice = makeVoice();
    SpStreamPtr stream;
    voice->get_AudioOutputStream(&stream);
    EXPECT_EQ(stream->format()->type(), 22); // eSpeak's own 22050 Hz
    voice->putref_Voice(voiceById(voice.get(), "flite/kal"));
    voice->get_AudioOutputStream(&stream);
    EXPECT_EQ(stream->format()->type(), 6); // kal speaks at 8 kHz

    voice->put_AllowAudioOutputFormatChangesOnNextSet(false);
    voice->putref_Voice(voiceById(voice.get(), "flite/slt"));
    EXPECT_EQ(stream->format()->type(), 6);

    // Changing the type and setting the same stream again applies it.
    stream->format()->put_Type(39);
    voice->putref_AudioOutputStream(stream);
    SpStreamPtr again;
    voice->get_AudioOutputStream(&again);
    EXPECT_EQ(again, stream);
    EXPECT_EQ(again->format()->type(), 39);

    // Back to the default output: a fresh device stream with the voice's format.
    voice->putref_AudioOutputStream(nullptr);
    voice->get_AudioOutputStream(&again);
    EXPECT_NE(again, stream);
    EXPECT_EQ(again->format()->type(), 18);
}

TEST_F(SpVoiceTest, ValuesAreCheckedAndKept)
{
    auto voice = makeVoice();
    EXPECT_EQ(voice->put_Volume(101), E_INVALIDARG);
    EXPECT_EQ(voice->put_Rate(-11), E_INVALIDARG);
    EXPECT_EQ(voice->put_Volume(40), S_OK);
    EXPECT_EQ(voice->put_Rate(-3), S_OK);
    int volume = 0, rate = 0;
    voice->get_Volume(&volume);
    voice->get_Rate(&rate);
    EXPECT_EQ(volume, 40);
    EXPECT_EQ(rate, -3);
}

TEST_F(SpVoiceTest, SpeakingIntoAClosedStreamRaisesThePlatformError)
{
    auto voice = makeVoice();
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    voice->putref_AudioOutputStream(stream);
    try {
        SP_CHECK(voice->Speak("x", SVSFlagsAsync, nullptr));
        FAIL() << "no error";
    } catch (const SpError& e) {
        EXPECT_EQ(e.code(), SPERR_STREAM_CLOSED);
        EXPECT_NE(
            e.text().find(
                "'voice->Speak(\"x\", SVSFlagsAsync, nullptr)': The stream is closed. @ test_spvoice.cpp/"),
            std::string::npos)
            << e.text();
    }
}

TEST_F(SpVoiceTest, EventsArriveInOrderOnTheDispatcherOnePairPerSpeak)
{
    std::vector<std::pair<int, unsigned>> seen;
    installQueuedEventDispatcher();
    auto voice = makeVoice();
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    ASSERT_EQ(stream->Open(dir.filePath("e.wav"), SSFMCreateForWrite, false), S_OK);
    voice->putref_AudioOutputStream(stream);
    voice->put_EventInterests(SVEStartInputStream | SVEEndInputStream);
    voice->setEventHandler([&](int type, unsigned n) { seen.emplace_back(type, n); });
    unsigned first = 0, second = 0;
    voice->Speak("first", SVSFlagsAsync, &first);
    voice->Speak("second", SVSFlagsAsync, &second);
    ASSERT_TRUE(waitDone(voice.get()));
    EXPECT_TRUE(seen.empty()) << "events run only while the program processes its messages";
    for (int i = 0; i < 50 && seen.size() < 4; ++i)
        QCoreApplication::processEvents();
    const std::vector<std::pair<int, unsigned>> expected = {{SVEStartInputStream, first},
                                                            {SVEEndInputStream, first},
                                                            {SVEStartInputStream, second},
                                                            {SVEEndInputStream, second}};
    EXPECT_EQ(seen, expected);
    SpVoiceStatus status;
    voice->get_Status(&status);
    EXPECT_EQ(status.RunningState, SRSEDone);
    EXPECT_EQ(status.LastHResult, S_OK);
    spSetEventDispatcher(nullptr);
}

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
    const size_t start = monitor.count();
    ASSERT_EQ(voice->Speak("Hello from Orvel.", SVSFlagsAsync, nullptr), S_OK);
    ASSERT_TRUE(monitor.waitLoud(start).has_value());
    SpVoiceStatus status;
    voice->get_Status(&status);
    EXPECT_EQ(status.RunningState, SRSEIsSpeaking);
    EXPECT_EQ(status.InputSentenceLength, 17);
    ASSERT_TRUE(waitDone(voice.get()));
    const size_t end = monitor.count();
    ASSERT_TRUE(monitor.waitFor(end + kWindow * 10));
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
    bool done = true;
    voice->WaitUntilDone(50, &done);
    EXPECT_FALSE(done) << "a paused voice has not finished";
    voice->Resume();
    EXPECT_TRUE(monitor.waitLoud(monitor.count()).has_value());
    voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr);
    EXPECT_TRUE(waitDone(voice.get(), 2000));
}

TEST_F(SoundServerTest, PurgeSilencesAtOnceAndDiscardsTheQueue)
{
    Monitor monitor(sink);
    ASSERT_TRUE(monitor.ok());
    voice->Speak(longText, SVSFlagsAsync, nullptr);
    voice->Speak(longText, SVSFlagsAsync, nullptr);
    ASSERT_TRUE(monitor.waitLoud(monitor.count()).has_value());
    ASSERT_EQ(voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr), S_OK);
    const size_t purged = monitor.count();
    EXPECT_TRUE(waitDone(voice.get(), 1000));
    ASSERT_TRUE(monitor.waitFor(purged + kWindow * 30));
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
