// SPDX-License-Identifier: GPL-3.0-or-later
// The eSpeak NG and Flite engines, speaking into memory.
#include "speech/engines/EspeakEngine.h"
#include "speech/engines/FliteEngine.h"
#include "speech/platform/VoiceCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Collects the audio that speech engines hand to a callback and checks it by measurement rather
// than by stored recordings: duration, loudness, peak and pitch. The speak and speakRuns helpers
// fill one of these records per call, and the tests compare records made with different prosody,
// text or phoneme runs. Most checks are ratios or margins against a plain utterance from the same
// engine, so they hold for voices of different speed and level. Engines come from the voice
// catalogue by id or are constructed directly when a test needs one particular voice. A rate of 1
// keeps seconds() from dividing by zero before a rate is set.
struct Speech {
    HRESULT hr = E_FAIL;
    std::vector<std::int16_t> samples;
    int chunks = 0;
    int rate = 1;
    double seconds() const { return double(samples.size()) / rate; }
};

// Walks the catalogue and asks for an engine only for the token whose id matches exactly. An
// unknown id gives null, so callers assert on the result before dereferencing it.
std::shared_ptr<SpeechEngine> engine(const char* id)
{
    for (const SpTokenPtr& t : VoiceCatalog::voices()) {
        if (t->Id() == QLatin1String(id))
            return VoiceCatalog::engineFor(t);
    }
    return nullptr;
}

// The sink appends each block and returns true, which tells the engine to go on; returning false
// is how a caller cancels. The samples are copied inside the callback, so nothing depends on the
// engine's buffer afterwards.
Speech speak(SpeechEngine& e, const std::string& text, const Prosody& prosody = {})
{
    Speech s;
    s.rate = e.sampleRate();
    s.hr = e.speak(text, prosody, [&](const std::int16_t* p, std::size_t n) {
        s.samples.insert(s.samples.end(), p, p + n);
        ++s.chunks;
        return true;
    });
    return s;
}

// Same collection as speak, but for a line made of text and phoneme runs, so the two results can
// be compared directly.
Speech speakRuns(SpeechEngine& e, const std::vector<SpeechRun>& runs, const Prosody& prosody = {})
{
    Speech s;
    s.rate = e.sampleRate();
    s.hr = e.speakRuns(runs, prosody, [&](const std::int16_t* p, std::size_t n) {
        s.samples.insert(s.samples.end(), p, p + n);
        ++s.chunks;
        return true;
    });
    return s;
}

SpeechRun text(const char* utf8)
{
    return SpeechRun{SpeechRun::Text, utf8};
}
SpeechRun phonemes(const char* symbols)
{
    return SpeechRun{SpeechRun::Phonemes, symbols};
}

// Summing in double matters: three full-scale squares already exceed a 32-bit int. No samples
// count as level 0 instead of dividing by zero. For example, {3, -4} gives sqrt(25 / 2), about
// 3.5.
double rms(const std::vector<std::int16_t>& v)
{
    double sum = 0;
    for (std::int16_t x : v)
        sum += double(x) * x;
    return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
}

int peak(const std::vector<std::int16_t>& v)
{
    int p = 0;
    // Widening to int before abs lets -32768 become 32768, which has no 16-bit form.
    for (std::int16_t x : v)
        p = std::max(p, std::abs(int(x)));
    return p;
}

// Median F0 of the voiced frames, from the normalised autocorrelation peak
// between 60 and 400 Hz.
double medianF0(const Speech& s)
{
    // Frames are 40 ms long and advance by half a frame. The lag limits are periods in samples: at
    // 16000 Hz a frame is 640 samples and lags run from 40 (400 Hz) to 266 (about 60 Hz).
    const int frame = s.rate * 40 / 1000;
    const int minLag = s.rate / 400, maxLag = s.rate / 60;
    // Frames below half of the overall level are skipped, so pauses and faint sounds don't vote on
    // the pitch.
    const double loud = rms(s.samples) * 0.5;
    std::vector<double> f0s;
    // The margin of maxLag keeps x[i + lag] inside the samples for the last frame. Audio shorter
    // than a frame plus that lag yields no frames and the result 0.
    for (std::size_t start = 0; start + std::size_t(frame + maxLag) < s.samples.size();
         start += std::size_t(frame / 2)) {
        const std::int16_t* x = s.samples.data() + start;
        double energy = 0;
        for (int i = 0; i < frame; ++i)
            energy += double(x[i]) * x[i];
        if (std::sqrt(energy / frame) < loud)
            continue;
        double best = 0;
        int bestLag = 0;
        for (int lag = minLag; lag <= maxLag; ++lag) {
            double c = 0, e2 = 0;
            for (int i = 0; i < frame; ++i) {
                c += double(x[i]) * x[i + lag];
                e2 += double(x[i + lag]) * x[i + lag];
            }
            // Dividing by both energies makes r independent of loudness, near 1 for a perfectly
            // repeating wave. The added 1 avoids 0 / 0 on silence.
            const double r = c / std::sqrt(energy * e2 + 1);
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        // A weak best match means the frame is not periodic enough to have a pitch. Otherwise the
        // lag becomes a frequency: 160 samples at 16000 Hz is 100 Hz.
        if (best > 0.6)
            f0s.push_back(double(s.rate) / bestLag);
    }
    if (f0s.empty())
        return 0;
    // Only the middle element has to be in its sorted place. With an even count this takes the
    // upper of the two middle values, such as the third of four.
    std::nth_element(f0s.begin(), f0s.begin() + std::ptrdiff_t(f0s.size() / 2), f0s.end());
    return f0s[f0s.size() / 2];
}

struct Voice {
    const char* id;
    const char* text;
};

const char* const kEnglish = "The quick brown fox jumps over the lazy dog.";
const char* const kJapanese = "キョーワ イイ テンキ デス。";

// Runs each test once per voice in the table below. A failed assertion in SetUp keeps the test
// body from running, so the tests can use m_engine without a null check.
class EngineVoice : public ::testing::TestWithParam<Voice> {
protected:
    void SetUp() override
    {
        m_engine = engine(GetParam().id);
        ASSERT_TRUE(m_engine) << GetParam().id;
    }
    Speech say(const Prosody& p = {}) { return speak(*m_engine, GetParam().text, p); }
    std::shared_ptr<SpeechEngine> m_engine;
};

TEST_P(EngineVoice, SpeaksInChunks)
{
    const Speech s = say();
    ASSERT_EQ(s.hr, S_OK);
    EXPECT_GT(s.seconds(), 0.8);
    EXPECT_LT(s.seconds(), 6.0);
    EXPECT_GT(rms(s.samples), 500.0);
    EXPECT_GT(s.chunks, 5) << "delivered as it is produced";
}

TEST_P(EngineVoice, RateSpansAThirdToThreeTimes)
{
    Prosody slow, fast;
    // The rate scale is exponential: the ends are about a factor of 3 from normal, so halfway is
    // the square root of 3, about 1.7. The wide bounds leave room for pauses and rounding that
    // don't scale evenly.
    slow.rate = -10;
    fast.rate = 10;
    const double normal = say().seconds();
    const double slowRatio = say(slow).seconds() / normal;
    const double fastRatio = normal / say(fast).seconds();
    EXPECT_GT(slowRatio, 2.3);
    EXPECT_LT(slowRatio, 3.8);
    EXPECT_GT(fastRatio, 2.3);
    EXPECT_LT(fastRatio, 3.8);
    Prosody half;
    half.rate = -5; // about 1.7 times as long
    const double halfRatio = say(half).seconds() / normal;
    EXPECT_GT(halfRatio, 1.4);
    EXPECT_LT(halfRatio, 2.1);
}

TEST_P(EngineVoice, VolumeScalesWithoutClipping)
{
    Prosody half;
    half.volume = 50;
    const Speech full = say();
    const double ratio = rms(say(half).samples) / rms(full.samples);
    EXPECT_GT(ratio, 0.4);
    EXPECT_LT(ratio, 0.6);
    // Strictly below full scale, so a single sample pinned at either limit fails the check.
    EXPECT_LT(peak(full.samples), 32767);
    Prosody slowLoud; // the stretched path too
    slowLoud.rate = -10;
    EXPECT_LT(peak(say(slowLoud).samples), 32767);
    Prosody mute;
    mute.volume = 0;
    EXPECT_EQ(peak(say(mute).samples), 0);
}

TEST_P(EngineVoice, PitchMovesF0)
{
    Prosody high, low;
    high.pitch = 10;
    low.pitch = -10;
    const double normal = medianF0(say());
    // medianF0 returns 0 when it finds no voiced frame, and the comparisons below would mean
    // nothing with that as their base.
    ASSERT_GT(normal, 0);
    EXPECT_GT(medianF0(say(high)), normal * 1.2);
    EXPECT_LT(medianF0(say(low)), normal / 1.2);
}

TEST_P(EngineVoice, SinkCancelsAtOnceAndTheNextCallWorks)
{
    int calls = 0;
    std::size_t samples = 0;
    const HRESULT hr = m_engine->speak(GetParam().text, Prosody{}, [&](const std::int16_t*, std::size_t n) {
        ++calls;
        samples += n;
        return false;
    });
    // S_FALSE is a success code, so a cancelled call can be told from a finished one only by
    // comparing with S_OK, not by a success test.
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(calls, 1) << "no samples after the sink said stop";
    Prosody slow; // the stretched path holds samples back: it must stop as well
    slow.rate = -10;
    calls = 0;
    // The sink accepts the first block and refuses the second, so exactly two calls are expected.
    EXPECT_EQ(
        m_engine->speak(GetParam().text, slow, [&](const std::int16_t*, std::size_t) { return ++calls < 2; }),
        S_FALSE);
    EXPECT_EQ(calls, 2);
    const Speech again = say();
    EXPECT_EQ(again.hr, S_OK);
    EXPECT_GT(again.seconds(), 0.8);
}

TEST_P(EngineVoice, PunctuationIsSpokenByName)
{
    Prosody named;
    named.punctuation = true;
    const std::string text = "one, two; three.";
    const double plain = speak(*m_engine, text).seconds();
    EXPECT_GT(speak(*m_engine, text, named).seconds(), plain + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Voices, EngineVoice,
                         ::testing::Values(Voice{"espeak-ng/en-us", kEnglish},
                                           Voice{"espeak-ng/en-us+f3", kEnglish},
                                           Voice{"espeak-ng/ja", kJapanese},
                                           Voice{"espeak-ng/ja+f3", kJapanese}, Voice{"flite/slt", kEnglish},
                                           Voice{"flite/rms", kEnglish}, Voice{"flite/awb", kEnglish},
                                           Voice{"flite/kal", kEnglish}, Voice{"flite/kal16", kEnglish}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique: "espeak-ng/en-us+f3" becomes
                             // "espeak_ng_en_us_f3".
                             std::string name = info.param.id;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(Espeak, AngleBracketsAreTextNotMarkup)
{
    EspeakEngine e("gmw/en-US");
    const double withTag = speak(e, "a <b> c").seconds();
    EXPECT_GT(withTag, speak(e, "a c").seconds() + 0.2) << "the b inside the brackets is spoken";
    // A tag that eSpeak's markup would act on is read out, not obeyed.
    const Speech breakTag = speak(e, "a <break time=\"5s\"/> c");
    EXPECT_GT(breakTag.seconds(), withTag + 0.5);
    // An obeyed tag would add a pause of 5 s by itself, so staying under 4.5 s shows it was read
    // as words.
    EXPECT_LT(breakTag.seconds(), 4.5);
    Prosody named;
    named.punctuation = true;
    EXPECT_GT(rms(speak(e, "<", named).samples), 300.0);
}

TEST(Espeak, BadVoiceFailsAndLeavesTheEngineUsable)
{
    EspeakEngine bad("no-such-voice");
    // An unknown voice shows up as the result of speaking; the second engine is then used while
    // the failed one still exists.
    EXPECT_EQ(speak(bad, "hello").hr, SPERR_ENGINE_RESPONSE_INVALID);
    EspeakEngine good("gmw/en-US");
    const Speech s = speak(good, kEnglish);
    EXPECT_EQ(s.hr, S_OK);
    EXPECT_GT(rms(s.samples), 500.0);
}

TEST(Espeak, ControlCharactersAreDropped)
{
    // The \x01 is a separate string because a hex escape takes in every hex digit after it, and
    // "50" would become part of it. The lone \xff is not valid UTF-8 and must not make the call
    // fail either.
    EspeakEngine e("gmw/en-US");
    // \x01 starts an embedded command in eSpeak's own text format.
    const Speech s = speak(e, std::string("\x01") + "50S hello\x07 \xff world");
    EXPECT_EQ(s.hr, S_OK);
    EXPECT_GT(s.seconds(), 0.5);
}

// Letters that eSpeak NG meets badly in a voice of another language go to
// their own script's voice (valgrind checks the memory: test_espeak_memory.sh);
// they are still heard, and the text around them too.
TEST(Espeak, LettersOfOtherScriptsAreStillHeard)
{
    struct Case {
        const char* voice;
        const char* before; // said alone
        const char* text;   // the same with letters of another script
    };
    const Case cases[] = {
        {"gmw/en-US", "3'", "3'가나다"},         {"gmw/de", "3'a", "3'a가나다"},
        {"gmw/de", "eins", "eins Հայաստան"},     {"roa/fr", "un", "un ქართული"},
        {"jpx/ja", "3'", "3'hello world"},       {"ine/hy", "3'", "3'Ա ա"},
        {"gmw/en-US+f3", "one", "one नमस्ते two"},
    };
    for (const Case& c : cases) {
        EspeakEngine e(c.voice);
        const Speech alone = speak(e, c.before), with = speak(e, c.text);
        EXPECT_EQ(with.hr, S_OK) << c.voice << " " << c.text;
        // In each row the first text is the beginning of the second, so the extra time comes from
        // what follows it.
        EXPECT_GT(with.seconds(), alone.seconds() + 0.3) << c.voice << " " << c.text;
    }
    // Greek in English is English's own: "alpha", as before.
    EspeakEngine english("gmw/en-US");
    EXPECT_GT(speak(english, "α").seconds(), 0.2);
}

TEST(Flite, JapaneseTextIsSilenceNotACrash)
{
    FliteEngine e(FliteEngine::Slt);
    const Speech s = speak(e, "今日はいい天気です。");
    EXPECT_EQ(s.hr, S_OK);
    EXPECT_LT(s.seconds(), 0.5);
    // Empty text is a success too, and the English line after it shows that the engine still
    // speaks.
    EXPECT_EQ(speak(e, "").hr, S_OK);
    EXPECT_GT(speak(e, kEnglish).seconds(), 0.8);
}

TEST(Engines, VoicesOfBothEnginesSpeakAtOnce)
{
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<Speech> results(4);
    const char* ids[] = {"espeak-ng/en-us", "espeak-ng/ja", "flite/slt", "flite/kal16"};
    const char* texts[] = {kEnglish, kJapanese, kEnglish, kEnglish};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        auto e = engine(ids[i]);
        ASSERT_TRUE(e);
        // i and e are captured by value: the loop changes i, and the copied pointer keeps the
        // engine alive while its thread runs. The rest is shared by reference and outlives the
        // threads because they are joined below.
        threads.emplace_back([&, i, e] {
            for (int round = 0; round < 3; ++round)
                results[std::size_t(i)] = speak(*e, texts[i]);
        });
    }
    for (auto& t : threads)
        t.join();
    for (const Speech& s : results) {
        EXPECT_EQ(s.hr, S_OK);
        EXPECT_GT(s.seconds(), 0.8);
    }
}

// Every US English voice of both engines says a word given as phonemes.
class UsEnglishVoice : public ::testing::TestWithParam<const char*> {};

TEST_P(UsEnglishVoice, SaysPhonemesInTheLine)
{
    const std::shared_ptr<SpeechEngine> e = engine(GetParam());
    ASSERT_TRUE(e);
    const Speech plain = speak(*e, "I like tomato.");
    // A long word in the place of a short one.
    const Speech given = speakRuns(
        *e, {text("I like "), phonemes("s uw 1 p er k ae 1 l ih f r ae 1 jh ax l ih s t ih k"), text(".")});
    EXPECT_EQ(given.hr, S_OK);
    EXPECT_GT(given.seconds(), plain.seconds() + 0.4);
    // Runs of text alone are the plain text; symbols the engine cannot use are left out.
    EXPECT_NEAR(speakRuns(*e, {text("I like tomato.")}).seconds(), plain.seconds(), 0.02);
    EXPECT_NEAR(speakRuns(*e, {text("I like tomato."), phonemes("zz")}).seconds(), plain.seconds(), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Voices, UsEnglishVoice,
                         ::testing::Values("espeak-ng/en-us", "espeak-ng/en-us+f3", "flite/slt", "flite/rms",
                                           "flite/awb", "flite/kal", "flite/kal16"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(Espeak, PhonemeBracketsOfTheTextStayText)
{
    EspeakEngine e("gmw/en-US");
    // With phonemes in the line the engine's phoneme input is on; the text's own "[[" must not open it.
    const Speech bracketsInText = speakRuns(e, {text("say [[h@l'oU]] now "), phonemes("k ae 1 t")});
    const Speech readAsText = speak(e, "say [[h@l'oU]] now cat");
    // The yardstick for brackets taken as phonemes: the same line with that word really given as a
    // phoneme run.
    const Speech obeyed =
        speakRuns(e, {text("say "), phonemes("h ax l ow 1"), text(" now "), phonemes("k ae 1 t")});
    EXPECT_EQ(bracketsInText.hr, S_OK);
    EXPECT_NEAR(bracketsInText.seconds(), readAsText.seconds(), 0.25);
    EXPECT_GT(bracketsInText.seconds(), obeyed.seconds() + 0.5) << "the letters inside are spelled out";
    // A bracket just before our own phonemes does not join them.
    EXPECT_EQ(speakRuns(e, {text("a ["), phonemes("k ae 1 t"), text("]")}).hr, S_OK);
}

TEST(Flite, PhonemeEntriesLastOneCall)
{
    FliteEngine e(FliteEngine::Kal16); // a diphone voice: the same text gives the same samples
    const Speech before = speak(e, "zqxorvela and tomato.");
    // The made-up words never take the place of the text's own.
    const Speech withText = speakRuns(e, {text("zqxorvela and "), phonemes("k ae 1 t"), text(".")});
    EXPECT_NEAR(withText.seconds(), speak(e, "zqxorvela and cat.").seconds(), 0.1);
    // Compares every sample, not just the length, so even a small change in how the text is said
    // after the phoneme call would show.
    EXPECT_EQ(speak(e, "zqxorvela and tomato.").samples, before.samples) << "the lexicon is as it was";
}

} // namespace
