// SPDX-License-Identifier: GPL-3.0-or-later
// Voice objects on the real engines without a sound server: formats, file
// streams, events, and the worker's queue, pause, purge and results against
// an output double.
#include "base/SpError.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/Events.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/VoiceTests.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Speaks text through voice objects and reads the outcome back from outside: as WAV files, as
// queued events, as status values or as the counts kept by an output double. The plain fixture
// gives a test only a folder for its files; WorkerTest adds a provider whose outputs are doubles,
// so that a test can hold the device, let writes fail and count calls. Lines spoken with the
// asynchronous flag run on the voice's worker, so results are read after waitDone, and events
// arrive only once the event loop has run. Holding the device or the engine fixes the moment at
// which a test pauses or purges a line.
class SpVoiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

// The parameter is the number of an audio format, used both for put_Type and for the SpAudioFormat
// lookups that the finished file is compared with.
class WavFormat : public SpVoiceTest, public ::testing::WithParamInterface<int> {};

// Rate, channels and sample width are looked up for the same number the stream was given, so
// another format needs only another entry in the list of values below.
TEST_P(WavFormat, SpeaksIntoAFileInTheStreamFormat)
{
    const int type = GetParam();
    auto voice = makeVoice();
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    // Set while the stream is still closed, because the file is created in the format the stream
    // has at Open.
    stream->format()->put_Type(type);
    const QString path = dir.filePath("out.wav");
    ASSERT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
    voice->putref_AudioOutputStream(stream);
    ASSERT_EQ(voice->Speak("The quick brown fox jumps over the lazy dog.", SVSFlagsAsync, nullptr), S_OK);
    ASSERT_TRUE(waitDone(voice.get()));
    // Closing comes after the wait, since the worker writes into the file until its line is done.
    ASSERT_EQ(stream->Close(), S_OK);

    const WavSound w = readWav(path);
    EXPECT_EQ(w.info.samplerate, SpAudioFormat::samplesPerSec(type));
    EXPECT_EQ(w.info.channels, SpAudioFormat::channels(type));
    // WAV keeps 8-bit samples unsigned and 16-bit samples signed, hence two different subformats.
    // The mask drops the container type from the format word.
    EXPECT_EQ(w.info.format & SF_FORMAT_SUBMASK,
              SpAudioFormat::bitsPerSample(type) == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    EXPECT_GT(w.seconds(), 1.5);
    EXPECT_LT(w.seconds(), 5.0);
    // The length alone would also fit a file of pure silence; its RMS would be 0.
    EXPECT_GT(w.rms(), 300.0);
}

// 4 is 8 kHz 8-bit mono and takes the unsigned branch of the check above; 22 is eSpeak's own 22050
// Hz format.
INSTANTIATE_TEST_SUITE_P(Types, WavFormat, ::testing::Values(4, 11, 18, 22, 23, 34, 39));

// Both voices hold the same stream object, so each line has to be added behind whatever the other
// voice wrote last.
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
    // Length of the first round, both lines together. The later rounds repeat the same texts, so a
    // first round of 1.5 s must give a file of 4.5 s, within 0.15 s.
    double alone = 0;
    for (int i = 0; i < 3; ++i) {
        english->Speak("one line", SVSFlagsAsync, nullptr);
        // Waiting here keeps the two workers from overlapping: the order in the file is fixed, and
        // the first round can be measured before the second begins.
        ASSERT_TRUE(waitDone(english.get()));
        japanese->Speak(QStringLiteral("こんにちは"), SVSFlagsAsync, nullptr);
        ASSERT_TRUE(waitDone(japanese.get()));
        if (i == 0)
            alone = readWav(path).seconds(); // the header is right before Close
    }
    stream->Close();
    EXPECT_GT(alone, 0.5);
    EXPECT_NEAR(readWav(path).seconds(), 3 * alone, 0.1 * alone);
}

// The type goes 22, 6, 6, 39, 18: it follows the voice while changes are allowed, then stays, then
// takes an explicit change, and at last comes from the voice again with a new device stream.
TEST_F(SpVoiceTest, FormatFollowsTheVoiceOnlyWhenAllowed)
{
    auto voice = makeVoice();
    SpStreamPtr stream;
    voice->get_AudioOutputStream(&stream);
    EXPECT_EQ(stream->format()->type(), 22); // eSpeak's own 22050 Hz
    voice->putref_Voice(voiceById(voice.get(), "flite/kal"));
    // Fetched again, so that the check does not rest on the pointer taken before the voice
    // changed.
    voice->get_AudioOutputStream(&stream);
    EXPECT_EQ(stream->format()->type(), 6); // kal speaks at 8 kHz

    // From here on a new voice must leave the type alone. The voice set next would bring 18, as
    // the last check of this test shows, so an unchanged 6 proves the rule.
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
    // The flag is still false at this point, yet the type is that of the current voice: a fresh
    // stream has no earlier format to keep.
    EXPECT_EQ(again->format()->type(), 18);
}

// 101 and -11 lie one step outside the ranges of 0 to 100 and -10 to 10. The refused calls come
// first, so the values read at the end are the accepted ones.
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

// The stream is created but never opened. Speak reports that in its own return value even with the
// asynchronous flag, and SP_CHECK turns the code into an exception.
TEST_F(SpVoiceTest, SpeakingIntoAClosedStreamRaisesThePlatformError)
{
    auto voice = makeVoice();
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    voice->putref_AudioOutputStream(stream);
    try {
        SP_CHECK(voice->Speak("x", SVSFlagsAsync, nullptr));
        // Reached only when SP_CHECK does not throw.
        FAIL() << "no error";
    } catch (const SpError& e) {
        EXPECT_EQ(e.code(), SPERR_STREAM_CLOSED);
        // The message quotes the checked expression as written in the source, so a change to the
        // Speak call above or to the name of this file has to be repeated here. What follows the
        // slash is not compared.
        EXPECT_NE(e.text().find("'voice->Speak(\"x\", SVSFlagsAsync, nullptr)': The stream is closed. @ "
                                "test_spvoice_logic.cpp/"),
                  std::string::npos)
            << e.text();
    }
}

// The worker raises the events, but the handler runs on the test's thread, and only while that
// thread runs its event loop.
TEST_F(SpVoiceTest, EventsArriveInOrderOnTheDispatcherOnePairPerSpeak)
{
    // Declared before the voice, as locals are destroyed in reverse order: the handler's reference
    // stays valid until the voice is gone.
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
    // This wait runs the event loop and so delivers the queued events. Its result needs no check,
    // because missing events show up in the comparison below.
    waitUntil([&] { return seen.size() >= 4; });
    // The order across lines counts too: the first line's end has to come before the second line's
    // start, each under the number its Speak returned.
    const std::vector<std::pair<int, unsigned>> expected = {{SVEStartInputStream, first},
                                                            {SVEEndInputStream, first},
                                                            {SVEStartInputStream, second},
                                                            {SVEEndInputStream, second}};
    EXPECT_EQ(seen, expected);
    SpVoiceStatus status;
    voice->get_Status(&status);
    EXPECT_EQ(status.RunningState, SRSEDone);
    EXPECT_EQ(status.LastHResult, S_OK);
    // The dispatcher is not tied to this voice, so it is taken away again for the tests that
    // follow.
    spSetEventDispatcher(nullptr);
}

// --- The worker against an output double: no sound server ---------------------------

int threadCount()
{
    // Linux shows each thread of a process as a folder below /proc/self/task, so counting the
    // folders counts the live threads.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Every stream number's events, in the order they came.
struct EventLog {
    std::vector<std::pair<int, unsigned>> seen;
    // Runs the event loop until at least count events have come or the wait gives up. A timeout is
    // not reported, so callers check seen afterwards.
    void settle(size_t count)
    {
        waitUntil([&] { return seen.size() >= count; });
    }
};

// Each test starts with a silent voice: its sound ends in the record behind outputs, and its start
// and end events end in the log.
class WorkerTest : public SpVoiceTest {
protected:
    void SetUp() override
    {
        installQueuedEventDispatcher();
        // Switched on before the voice is made from the provider, so that no real output can come
        // into play.
        outputs = provider->useOutputDoubles();
        voice = makeVoice(QStringLiteral("espeak-ng/en-us"), provider);
        ASSERT_TRUE(voice);
        voice->put_EventInterests(SVEStartInputStream | SVEEndInputStream);
        voice->setEventHandler([this](int type, unsigned n) { events.seen.emplace_back(type, n); });
    }
    void TearDown() override
    {
        // A test that ended early may have left the device held with the worker waiting in a
        // write; it has to get out before the voice is destroyed.
        outputs->hold(false);
        // The voice goes before the dispatcher, because its worker can raise events for as long as
        // it runs.
        voice.reset();
        spSetEventDispatcher(nullptr);
    }

    SpVoiceStatus status() const
    {
        SpVoiceStatus s;
        voice->get_Status(&s);
        return s;
    }

    std::shared_ptr<TestProvider> provider = std::make_shared<TestProvider>();
    std::shared_ptr<OutputRecord> outputs;
    std::unique_ptr<SpVoice> voice;
    // As the last member it is destroyed before the voice, although the voice's handler writes
    // into it. That works because TearDown has already dropped the voice.
    EventLog events;
};

TEST_F(WorkerTest, QueuedLinesPlayBackToBackAndOnlyTheLastDrains)
{
    for (const char* line : {"one", "two", "three"})
        ASSERT_EQ(voice->Speak(line, SVSFlagsAsync, nullptr), S_OK);
    ASSERT_TRUE(waitDone(voice.get()));
    const OutputRecord::Counts c = outputs->counts();
    EXPECT_EQ(c.opens, 1) << "the device stream is kept between lines";
    EXPECT_EQ(c.sink, "");
    EXPECT_EQ(c.formatType, 22);
    EXPECT_EQ(c.utterances, 3);
    // The number depends on timing: a line drains when the worker finds nothing queued behind it,
    // which can happen after each of the three or only after the last.
    EXPECT_GE(c.drains, 1);
    EXPECT_LE(c.drains, 3);
    // Each line ends with its 100 ms pause: at least that much sound per line.
    EXPECT_GE(c.bytes, size_t(3 * 22050 * 2 / 10));

    // Lines queued before the worker takes the first: only the last one drains.
    outputs->hold(true);
    for (const char* line : {"four", "five", "six"})
        voice->Speak(line, SVSFlagsAsync, nullptr);
    outputs->hold(false);
    ASSERT_TRUE(waitDone(voice.get()));
    EXPECT_EQ(outputs->counts().utterances, 6);
    // All three lines were queued before the device was released, so "four" and "five" each had a
    // successor and only "six" drained.
    EXPECT_EQ(outputs->counts().drains, c.drains + 1);
}

// The device opens once at 22050 Hz for the first line and once more at 8 kHz for the second. Both
// lines are spoken synchronously, so the counts can be read without waiting.
TEST_F(WorkerTest, AVoiceOfAnotherRateReopensTheDeviceInItsFormat)
{
    voice->Speak("first", SVSFDefault, nullptr);
    SpObjectTokens tokens;
    voice->GetVoices(QString(), QString(), &tokens);
    for (const SpTokenPtr& t : tokens.items()) {
        if (t->Id() == QStringLiteral("flite/kal")) {
            ASSERT_EQ(voice->putref_Voice(t), S_OK);
        }
    }
    int type = 0;
    SpTokenPtr kal;
    voice->get_Voice(&kal);
    ASSERT_EQ(voice->GetNativeFormatType(kal, &type), S_OK);
    // Had the loop found no such voice, the type would still be 22 and the device would have had
    // no reason to open again.
    EXPECT_EQ(type, 6);
    voice->Speak("second", SVSFDefault, nullptr);
    const OutputRecord::Counts c = outputs->counts();
    EXPECT_EQ(c.opens, 2);
    EXPECT_EQ(c.formatType, 6);
    EXPECT_EQ(status().LastHResult, S_OK);
}

// The purge comes while one line waits inside a write and two more are queued, so both ways for a
// line to end early are covered.
TEST_F(WorkerTest, PurgeWakesTheWorkerAndEverySpeakGetsItsPairOfEvents)
{
    outputs->hold(true); // the device takes nothing: the first line waits in its first write
    unsigned numbers[3] = {};
    voice->Speak("Held in the first sentence. And a second one.", SVSFlagsAsync, &numbers[0]);
    voice->Speak("queued", SVSFlagsAsync, &numbers[1]);
    voice->Speak("also queued", SVSFlagsAsync, &numbers[2]);
    SpVoiceStatus s = status();
    EXPECT_EQ(s.RunningState, SRSEIsSpeaking);
    EXPECT_EQ(s.LastStreamNumberQueued, numbers[2]);
    // Starts as true, so the check below passes only if WaitUntilDone really writes false.
    bool done = true;
    voice->WaitUntilDone(50, &done);
    EXPECT_FALSE(done);

    // The empty text adds nothing to speak. The device is still held, so the worker must be woken
    // out of its write by the purge itself.
    ASSERT_EQ(voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr), S_OK);
    EXPECT_TRUE(waitDone(voice.get(), 2000));
    s = status();
    EXPECT_EQ(s.RunningState, SRSEDone);
    EXPECT_EQ(s.LastHResult, S_OK);
    // The two queued lines never became the current one, although they get their events as well.
    EXPECT_EQ(s.CurrentStreamNumber, numbers[0]);
    // Only finished lines are counted: one was broken off and two never began.
    EXPECT_EQ(outputs->counts().utterances, 0);
    EXPECT_GE(outputs->counts().aborts, 1);

    events.settle(6);
    ASSERT_EQ(events.seen.size(), 6u);
    // Only the order within a pair is fixed here. Six events in all, with six different ones
    // found, also means that none came twice.
    for (unsigned n : numbers) {
        const auto start =
            std::find(events.seen.begin(), events.seen.end(), std::pair(int(SVEStartInputStream), n));
        const auto end =
            std::find(events.seen.begin(), events.seen.end(), std::pair(int(SVEEndInputStream), n));
        EXPECT_TRUE(start != events.seen.end() && end != events.seen.end() && start < end) << "stream " << n;
    }

    // The object speaks again normally afterwards.
    outputs->hold(false);
    voice->Speak("again", SVSFDefault, nullptr);
    EXPECT_EQ(outputs->counts().utterances, 1);
}

TEST_F(WorkerTest, TheSentenceBeingSpokenIsInTheStatus)
{
    outputs->hold(true);
    voice->Speak("Hello from Orvel.", SVSFlagsAsync, nullptr);
    // The worker enters the sentence before it opens the device, and the hold keeps it there.
    ASSERT_TRUE(outputs->waitFor([](const OutputRecord::Counts& c) { return c.opens == 1; }));
    SpVoiceStatus s = status();
    EXPECT_EQ(s.RunningState, SRSEIsSpeaking);
    EXPECT_EQ(s.InputSentencePosition, 0);
    // 5 + 1 + 4 + 1 + 6 characters: the full stop belongs to the sentence.
    EXPECT_EQ(s.InputSentenceLength, 17);
    outputs->hold(false);
    ASSERT_TRUE(waitDone(voice.get()));
    s = status();
    // A finished voice has no current sentence, so the length falls back to 0.
    EXPECT_EQ(s.InputSentenceLength, 0);
    EXPECT_EQ(s.RunningState, SRSEDone);
}

TEST_F(WorkerTest, PauseHoldsTheWorkerAndResumeContinues)
{
    // Paused before it speaks: the line waits without opening the device.
    voice->Pause();
    voice->Speak("waiting", SVSFlagsAsync, nullptr);
    bool done = true;
    voice->WaitUntilDone(50, &done);
    EXPECT_FALSE(done);
    EXPECT_EQ(outputs->counts().opens, 0);
    voice->Resume();
    ASSERT_TRUE(waitDone(voice.get()));
    EXPECT_EQ(outputs->counts().utterances, 1);

    // Paused while it speaks: the device is paused and the line goes on after Resume.
    outputs->hold(true);
    voice->Speak("The second line is paused in the middle of its sound.", SVSFlagsAsync, nullptr);
    voice->Pause();
    // The hold is lifted only after Pause, so from here on it is the pause alone that keeps the
    // line from finishing.
    outputs->hold(false);
    // One and not two: the Pause at the start of the test came before the device was opened, so
    // there was nothing to pause.
    EXPECT_EQ(outputs->counts().pauses, 1);
    voice->WaitUntilDone(50, &done);
    EXPECT_FALSE(done) << "a paused voice has not finished";
    voice->Resume();
    ASSERT_TRUE(waitDone(voice.get()));
    const OutputRecord::Counts c = outputs->counts();
    EXPECT_EQ(c.resumes, 1);
    EXPECT_EQ(c.utterances, 2);
    EXPECT_EQ(status().LastHResult, S_OK);
}

// One way for a line to fail, and the code it has to leave in the voice's status.
struct FailureCase {
    const char* name;
    // Runs after SetUp, on the provider and record that the waiting voice already uses.
    std::function<void(TestProvider&, OutputRecord&)> arrange;
    HRESULT result;
};

class WorkerFailure : public WorkerTest, public ::testing::WithParamInterface<FailureCase> {};

// Covers the recovery as well as the failure: the same voice has to speak the next line without
// being made anew.
TEST_P(WorkerFailure, EndsTheLineWithItsCodeAndTheNextLineSpeaks)
{
    GetParam().arrange(*provider, *outputs);
    unsigned failing = 0;
    voice->Speak("a broken line that is long enough for several writes", SVSFlagsAsync, &failing);
    ASSERT_TRUE(waitDone(voice.get()));
    EXPECT_EQ(status().LastHResult, GetParam().result);
    EXPECT_EQ(outputs->counts().utterances, 0) << "a failed line is not finished";
    events.settle(2);
    // A failed line still gets its end event, so a listener that waits for it is not left waiting.
    const std::vector<std::pair<int, unsigned>> pair = {{SVEStartInputStream, failing},
                                                        {SVEEndInputStream, failing}};
    EXPECT_EQ(events.seen, pair);

    // Both switches are reset, whichever of them the case had used.
    provider->failEngineOn("");
    outputs->failWritesAfter(-1);
    voice->Speak("fine", SVSFDefault, nullptr);
    EXPECT_EQ(status().LastHResult, S_OK) << "the result is that of the latest Speak";
    EXPECT_EQ(outputs->counts().utterances, 1);
}

// The engine cases fail on the word "broken", which the test's line contains and "fine" does not.
// A limit of two writes fails a line that is already sounding, a limit of 0 its very first write.
// Exceptions from the engine must end as result codes of the line and not escape from the worker.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkerFailure,
    ::testing::Values(
        FailureCase{"Engine", [](TestProvider& p, OutputRecord&) { p.failEngineOn("broken"); },
                    SPERR_ENGINE_RESPONSE_INVALID},
        FailureCase{"DeviceAfterTwoWrites", [](TestProvider&, OutputRecord& o) { o.failWritesAfter(2); },
                    SPERR_AUDIO_STOPPED},
        FailureCase{"DeviceAtOnce", [](TestProvider&, OutputRecord& o) { o.failWritesAfter(0); },
                    SPERR_AUDIO_STOPPED},
        FailureCase{"EngineThrows",
                    [](TestProvider& p, OutputRecord&) { p.failEngineOn("broken", EngineFailure::Throw); },
                    E_FAIL},
        FailureCase{
            "EngineOutOfMemory",
            [](TestProvider& p, OutputRecord&) { p.failEngineOn("broken", EngineFailure::OutOfMemory); },
            E_OUTOFMEMORY}),
    [](const auto& info) { return std::string(info.param.name); });

// Puts count tags in a row, each for ms milliseconds: silenceTags(3) asks for 3 × 60,000 ms, three
// minutes.
QString silenceTags(int count, int ms = 60000)
{
    const QString tag = QStringLiteral("<silence msec=\"%1\"/>").arg(ms);
    QString text;
    // One tag of 60000 ms has 23 characters, so 35,000 of them make 805,000; the room is taken
    // once instead of in steps.
    text.reserve(tag.size() * count);
    for (int i = 0; i < count; ++i)
        text += tag;
    return text;
}

// 35,000 minutes of silence in one line: it goes out in small writes as it
// comes, and a purge ends it.
TEST_F(WorkerTest, APurgeEndsAVeryLongSilence)
{
    ASSERT_EQ(voice->Speak(silenceTags(35000) + "after", SVSFlagsAsync | SVSFIsXML, nullptr), S_OK);
    // The full line would be about 92 GB at 22050 Hz and two bytes a sample. Ten writes this early
    // show that it is not built up as a whole first.
    ASSERT_TRUE(outputs->waitFor([](const OutputRecord::Counts& c) { return c.writes >= 10; }));
    const OutputRecord::Counts c = outputs->counts();
    // An average over all writes so far: 64 KB is about 1.5 s of sound at 44,100 bytes a second.
    EXPECT_LT(c.bytes / size_t(c.writes), 64u << 10) << "the silence is written in small blocks";
    voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr);
    EXPECT_TRUE(waitDone(voice.get(), 2000)) << "a purge ends the silence";
    EXPECT_EQ(status().LastHResult, S_OK);
    voice->Speak("fine", SVSFDefault, nullptr);
    EXPECT_EQ(status().LastHResult, S_OK);
    EXPECT_EQ(outputs->counts().utterances, 1);
}

TEST_F(SpVoiceTest, SilenceWrittenInBlocksHasItsFullLength)
{
    auto voice = makeVoice();
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    stream->format()->put_Type(4); // 8 kHz 8 bit mono: three minutes stay small
    const QString path = dir.filePath("silence.wav");
    ASSERT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
    voice->putref_AudioOutputStream(stream);
    // The odd 1,234 ms, 9,872 samples at 8 kHz, would reveal a remainder lost at the end of the
    // block-wise writing; the tolerance below is only 80 samples.
    voice->Speak(silenceTags(3) + silenceTags(1, 1234), SVSFIsXML, nullptr);
    SpVoiceStatus status;
    voice->get_Status(&status);
    EXPECT_EQ(status.LastHResult, S_OK);
    stream->Close();
    // The trailing pause of every utterance comes on top.
    EXPECT_NEAR(readWav(path).seconds(), 180 + 1.234 + 0.1, 0.01);
}

// A line long enough to go into the file in parts holds the file until it
// ends: another voice's line waits for it and follows it whole.
TEST_F(SpVoiceTest, ALongLineInPartsIsNeverCutByAnotherVoice)
{
    // Used by the first voice alone, so holding its engines leaves the second voice free to run.
    auto holding = std::make_shared<TestProvider>();
    auto first = makeVoice(QStringLiteral("espeak-ng/en-us"), holding);
    auto second = makeVoice();
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream), S_OK);
    const QString path = dir.filePath("shared.wav");
    ASSERT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
    first->putref_AudioOutputStream(stream);
    second->putref_AudioOutputStream(stream);

    // A minute of silence goes out in parts; the words after it wait at the engine.
    holding->holdEngines(true);
    first->Speak(silenceTags(1) + "alpha", SVSFlagsAsync | SVSFIsXML, nullptr);
    // From here on the first line is known to be under way, so the second cannot get to the file
    // ahead of it.
    ASSERT_TRUE(holding->waitEngineHeld());
    second->Speak("beta", SVSFlagsAsync, nullptr);
    bool done = true;
    second->WaitUntilDone(300, &done);
    // The second voice's engine is not held, so only the file can be keeping its line back.
    EXPECT_FALSE(done) << "the second line waits for the file";
    holding->holdEngines(false);
    ASSERT_TRUE(waitDone(first.get()));
    ASSERT_TRUE(waitDone(second.get()));
    stream->Close();

    SF_INFO info{};
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    // One short per frame is enough for a mono file. sf_readf_short counts frames, so two channels
    // would need twice the room.
    std::vector<short> samples(size_t(info.frames));
    sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    // The minute of silence comes first and whole, then both lines' words.
    const auto firstSound = std::find_if(samples.begin(), samples.end(), [](short v) { return v != 0; });
    // The index of the first sound divided by the rate gives seconds: 1,323,000 samples at 22050
    // Hz are 60 s. Words of the other voice cutting in would make this shorter.
    const double silent = double(firstSound - samples.begin()) / info.samplerate;
    EXPECT_GE(silent, 60.0);
    EXPECT_LT(silent, 60.5);
    EXPECT_GT(double(samples.end() - firstSound) / info.samplerate, 0.5);
}

TEST_F(SpVoiceTest, AVoiceObjectThatNeverSpeaksHasNoThread)
{
    auto provider = std::make_shared<TestProvider>();
    // Doubles are used because a real output could start threads of its own and disturb the count.
    provider->useOutputDoubles();
    const int before = threadCount();
    auto spare = makeVoice(QStringLiteral("espeak-ng/en-us"), provider);
    auto other = makeVoice(QStringLiteral("espeak-ng/en-us"), provider);
    spare->put_Volume(50);
    EXPECT_EQ(threadCount(), before);
    other->Speak("now", SVSFDefault, nullptr);
    // The worker starts with the first Speak and stays after the line has ended, ready for the
    // next. The spare voice adds nothing.
    EXPECT_EQ(threadCount(), before + 1);
    other.reset();
    // The thread is already gone when the destructor returns, with no wait needed here.
    EXPECT_EQ(threadCount(), before);
}

TEST_F(SpVoiceTest, APausedFileReadingHoldsItsSynthesis)
{
    auto provider = std::make_shared<TestProvider>();
    auto voice = makeVoice(QStringLiteral("espeak-ng/en-us"), provider);
    std::shared_ptr<SpFileStream> stream;
    ASSERT_EQ(SpFileStream::create(&stream, provider), S_OK);
    const QString path = dir.filePath("paused.wav");
    ASSERT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
    voice->putref_AudioOutputStream(stream);
    voice->Speak("before", SVSFDefault, nullptr);
    // The file can be measured while it is still open, since its header is kept up to date between
    // lines.
    const double before = readWav(path).seconds();
    EXPECT_GT(before, 0.2);

    // Paused in the middle of its synthesis: the engine's sound waits.
    provider->holdEngines(true);
    voice->Speak("held while paused", SVSFlagsAsync, nullptr);
    ASSERT_TRUE(provider->waitEngineHeld());
    voice->Pause();
    provider->holdEngines(false);
    bool done = true;
    voice->WaitUntilDone(100, &done);
    EXPECT_FALSE(done);
    // Comparing doubles exactly is right here: with no sample added, the same division gives the
    // same value.
    EXPECT_EQ(readWav(path).seconds(), before);
    voice->Resume();
    ASSERT_TRUE(waitDone(voice.get()));
    const double resumed = readWav(path).seconds();
    EXPECT_GT(resumed, before + 0.2);

    // Purged while paused, in its synthesis or still queued: nothing of either line reaches the file.
    provider->holdEngines(true);
    voice->Speak("purged while paused", SVSFlagsAsync, nullptr);
    ASSERT_TRUE(provider->waitEngineHeld());
    voice->Pause();
    voice->Speak("queued behind it", SVSFlagsAsync, nullptr);
    // The engine is let go before the purge, so only the pause still holds the line back.
    provider->holdEngines(false);
    voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr);
    EXPECT_TRUE(waitDone(voice.get(), 2000)) << "a purge ends a paused line";
    // Anything left over from the two purged lines would be let out now and lengthen the file.
    voice->Resume();
    EXPECT_EQ(readWav(path).seconds(), resumed);
    // A synchronous line returns only if the pause is really over, so this also shows that Resume
    // worked after the purge.
    voice->Speak("last", SVSFDefault, nullptr);
    EXPECT_GT(readWav(path).seconds(), resumed);
    stream->Close();
}

} // namespace
