// SPDX-License-Identifier: GPL-3.0-or-later
// What markup and Japanese text sound like: voice objects render into WAV
// files, and the files are measured.
#include "speech/platform/Lexicon.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The result of measuring one spoken file. The zeros and the empty vector are what a caller gets
// when the file can't be opened, so tests that form a ratio first assert that the divisor is above
// zero.
struct Sound {
    double seconds = 0;
    double rms = 0;
    double pitchHz = 0; // median over voiced frames
    std::vector<short> samples;
};

// The median fundamental frequency by autocorrelation over 40 ms frames.
double medianPitch(const std::vector<short>& s, int rate)
{
    // At a rate of 22050 a frame is 882 samples and the lags run from 55 to 367, which limits the
    // search to pitches from 60 to about 400 Hz.
    const int frame = rate / 25;
    const int minLag = rate / 400, maxLag = rate / 60;
    std::vector<double> found;
    // The correlation reads up to maxLag samples past the frame, so the loop ends while that reach
    // still lies inside the sound. A sound shorter than one frame plus maxLag yields no frames and
    // a pitch of 0.
    for (std::size_t start = 0; start + std::size_t(frame + maxLag) < s.size(); start += std::size_t(frame)) {
        double energy = 0;
        for (int i = 0; i < frame; ++i)
            energy += double(s[start + std::size_t(i)]) * s[start + std::size_t(i)];
        // The mean square is compared, so a frame with an RMS under 1000 counts as a pause or a
        // weak sound and gives no pitch.
        if (energy / frame < 1000.0 * 1000.0)
            continue;
        double best = 0;
        int bestLag = 0;
        for (int lag = minLag; lag <= maxLag; ++lag) {
            double sum = 0;
            for (int i = 0; i < frame; ++i)
                sum += double(s[start + std::size_t(i)]) * s[start + std::size_t(i + lag)];
            // A strict comparison keeps the shortest of equally good lags. If no lag correlates
            // positively, bestLag stays 0 and the frame is dropped below.
            if (sum > best) {
                best = sum;
                bestLag = lag;
            }
        }
        // At lag 0 the sum would equal the energy, so more than half of it marks the frame as
        // periodic enough to be voiced. A best lag of 100 at 22050 gives 220.5 Hz.
        if (bestLag && best > 0.5 * energy)
            found.push_back(double(rate) / bestLag);
    }
    // The median needs at least one element; 0 tells the caller that no voiced frame was found.
    if (found.empty())
        return 0;
    // A partial sort is enough to place the middle element. With an even count it is the upper of
    // the two middle ones, index 2 of 4.
    std::nth_element(found.begin(), found.begin() + std::ptrdiff_t(found.size() / 2), found.end());
    return found[found.size() / 2];
}

// Shared steps for the audio tests: pick a voice by its id, speak into a fresh WAV file, measure
// that file.
class FrontEndAudio : public ::testing::Test {
protected:
    // Speaks each text in turn on one voice object into its own WAV file.
    std::vector<Sound> render(const QString& voiceId, const std::vector<std::pair<QString, int>>& texts)
    {
        // The one voice object serves the whole list, so state kept by one Speak can reach the
        // next. Without a voice the result is empty, which is why the tests assert the size before
        // they index.
        const std::unique_ptr<SpVoice> voice = voiceObject(voiceId);
        if (!voice)
            return {};
        std::vector<Sound> sounds;
        for (const auto& [text, flags] : texts)
            sounds.push_back(speakToFile(*voice, text, flags));
        return sounds;
    }

    // Failures here are recorded without ending the test, so the result can be null and callers
    // check it. The token whose id equals voiceId is set on the voice; with no match the voice
    // stays as it was created.
    static std::unique_ptr<SpVoice> voiceObject(const QString& voiceId)
    {
        std::unique_ptr<SpVoice> voice;
        EXPECT_EQ(SpVoice::create(&voice), S_OK);
        if (!voice)
            return voice;
        SpObjectTokens tokens;
        voice->GetVoices(QString(), QString(), &tokens);
        for (const SpTokenPtr& t : tokens.items()) {
            if (t->Id() == voiceId)
                voice->putref_Voice(t);
        }
        return voice;
    }

    // The order matters: the format is set before Open creates the file, the open stream is
    // attached before Speak, and the stream is closed before the file is read back.
    Sound speakToFile(SpVoice& voice, const QString& text, int flags)
    {
        std::shared_ptr<SpFileStream> stream;
        EXPECT_EQ(SpFileStream::create(&stream), S_OK);
        stream->format()->put_Type(22); // 22 kHz 16-bit mono
        // The counter gives out1.wav, out2.wav and so on, so a later Speak in the same test does
        // not overwrite an earlier file.
        const QString path = m_dir.filePath(QStringLiteral("out%1.wav").arg(++m_files));
        EXPECT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
        voice.putref_AudioOutputStream(stream);
        EXPECT_EQ(voice.Speak(text, flags, nullptr), S_OK); // without flag 1: waits until spoken
        stream->Close();
        return measure(path);
    }

    static Sound measure(const QString& path)
    {
        Sound sound;
        // libsndfile wants the format field to be zero when a file is opened for reading.
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!f)
            return sound;
        std::vector<short> samples(std::size_t(info.frames));
        // The count is in items, not frames. The two are equal because the files are mono; with
        // more channels the buffer and the count would both have to grow.
        sf_read_short(f, samples.data(), info.frames);
        sf_close(f);
        double sum = 0, loud = 0;
        std::size_t voiced = 0;
        for (short s : samples) {
            sum += double(s) * s;
            // Samples of 300 or less are left out of the level, so longer pauses do not make the
            // same speech look quieter.
            if (std::abs(s) > 300) {
                loud += double(s) * s;
                ++voiced;
            }
        }
        (void)sum;
        sound.seconds = double(info.frames) / info.samplerate;
        sound.rms = voiced ? std::sqrt(loud / double(voiced)) : 0; // the level of the speech, pauses aside
        // The pitch is taken before the samples are moved into the result; afterwards the local
        // vector has nothing dependable in it.
        sound.pitchHz = medianPitch(samples, info.samplerate);
        sound.samples = std::move(samples);
        return sound;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

const QString kEnglish = QStringLiteral("espeak-ng/en-us");
const QString kJapanese = QStringLiteral("espeak-ng/ja");
// Plain sentences in the comparisons mostly carry this flag too, so that the tag is what differs
// between the two sounds.
constexpr int X = SVSFIsXML;
const QString kSentence = QStringLiteral("The quick brown fox jumps over the lazy dog.");

TEST_F(FrontEndAudio, SilenceTagAddsItsLength)
{
    const auto s = render(kEnglish, {{QStringLiteral("hello world"), X},
                                     {QStringLiteral("hello <silence msec=\"1000\"/>world"), X}});
    ASSERT_EQ(s.size(), 2u);
    // The texts differ by the tag alone, so 1000 ms must show up as 0.8 to 1.2 seconds more.
    EXPECT_NEAR(s[1].seconds - s[0].seconds, 1.0, 0.2);
}

TEST_F(FrontEndAudio, VolumeTagLowersTheLevel)
{
    const auto s =
        render(kEnglish, {{kSentence, X}, {QStringLiteral("<volume level=\"50\">") + kSentence, X}});
    ASSERT_EQ(s.size(), 2u);
    ASSERT_GT(s[0].rms, 0);
    // Level 50 is expected to halve the amplitude; ratios from 0.38 to 0.62 pass.
    EXPECT_NEAR(s[1].rms / s[0].rms, 0.5, 0.12);
}

TEST_F(FrontEndAudio, RateTagShortens)
{
    const auto s =
        render(kEnglish, {{kSentence, X}, {QStringLiteral("<rate absspeed=\"5\">") + kSentence, X}});
    ASSERT_EQ(s.size(), 2u);
    // At least a fifth shorter: a sentence of 3.0 seconds must drop below 2.4.
    EXPECT_LT(s[1].seconds, 0.8 * s[0].seconds);
}

TEST_F(FrontEndAudio, PitchTagRaisesThePitch)
{
    const auto s =
        render(kEnglish, {{kSentence, X}, {QStringLiteral("<pitch absmiddle=\"5\">") + kSentence, X}});
    ASSERT_EQ(s.size(), 2u);
    // With no pitch found in the plain sentence, the comparison below would pass for any voiced
    // result.
    ASSERT_GT(s[0].pitchHz, 0);
    EXPECT_GT(s[1].pitchHz, 1.1 * s[0].pitchHz);
}

TEST_F(FrontEndAudio, WithoutFlag8TheTagsAreRead)
{
    const QString markup = QStringLiteral("<volume level=\"50\">hi</volume>");
    const auto s = render(kEnglish, {{markup, X}, {markup, 0}});
    ASSERT_EQ(s.size(), 2u);
    // The same string is spoken twice and only the flag differs. Spoken as words, the tags must
    // take more than a second longer.
    EXPECT_GT(s[1].seconds, s[0].seconds + 1.0);
}

TEST_F(FrontEndAudio, KeptVolumeLowersTheNextSpeak)
{
    // The first sound is the reference, the second only sets the volume and is not measured, the
    // third must be quieter and the fourth must be back at the reference level.
    const auto s = render(kEnglish, {{kSentence, 0},
                                     {QStringLiteral("<volume level=\"40\"/>"), X | SVSFPersistXML},
                                     {kSentence, 0},
                                     {kSentence, 0}});
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s[2].rms / s[0].rms, 0.4, 0.12);
    EXPECT_NEAR(s[3].rms / s[0].rms, 1.0, 0.1) << "only the next Speak starts from the kept state";
}

TEST_F(FrontEndAudio, VoiceTagSwitchesEngineForAPiece)
{
    // Flite speaks at 16 kHz, eSpeak NG at 22 kHz: both go into one file.
    const auto s = render(
        kEnglish, {{QStringLiteral("hello"), X},
                   {QStringLiteral("hello <voice required=\"Name=Flite slt\">there, my friend</voice>"), X}});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_GT(s[1].seconds, s[0].seconds + 0.5);
}

TEST_F(FrontEndAudio, KanjiSentenceSoundsAsItsKatakana)
{
    // Kanji left to the engine would come out as one English phrase per character.
    const auto s = render(kJapanese, {{QStringLiteral("今日は良い天気です"), 0},
                                      {QStringLiteral("キョーワ ヨイ テンキデス"), 0}});
    ASSERT_EQ(s.size(), 2u);
    // The ratio alone would also accept two renderings that are wrong in the same way, so the
    // length is bounded in seconds as well.
    EXPECT_GT(s[0].seconds, 0.8);
    EXPECT_LT(s[0].seconds, 3.0);
    EXPECT_NEAR(s[0].seconds / s[1].seconds, 1.0, 0.1);
}

TEST_F(FrontEndAudio, LineNumberAnnouncementReadsTheNumber)
{
    const auto announcement = [](int silenceMs) {
        return QStringLiteral(
                   "<pitch absmiddle=\"0\"><context ID = \"number_cardinal\">1234</context>行目<silence "
                   "msec=\"%1\"/></pitch>")
            .arg(silenceMs);
    };
    // In order: the markup with no silence, the same number and suffix written out in katakana,
    // the markup with 300 ms of silence, and the markup spoken without the XML flag.
    const auto s = render(kJapanese, {{announcement(0), X},
                                      {QStringLiteral("セン ニヒャク サンジュー ヨンギョーメ"), 0},
                                      {announcement(300), X},
                                      {announcement(0), 0}});
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s[0].seconds, s[1].seconds, 0.01) << "the number is read as its words, the tags add nothing";
    EXPECT_NEAR(s[2].seconds - s[0].seconds, 0.3, 0.01) << "the silence adds its length";
    EXPECT_GT(s[3].seconds, 3 * s[0].seconds) << "read as text, the tags are long";
}

// Lexicon words through the real files: a user lexicon of the test's own,
// changed with the lexicon object while one voice object keeps speaking.
class LexiconAudio : public FrontEndAudio {
protected:
    // The variable is redirected before the lexicon object is created, so the test's words go to
    // the temporary directory and not among the user's own.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_previousHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        ASSERT_EQ(SpLexicon::create(&m_lexicon), S_OK);
    }
    void TearDown() override
    {
        // A null array means the variable was not set at all, which differs from set but empty;
        // each case is restored as it was.
        if (m_previousHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_previousHome);
    }

    // Declared before m_lexicon and therefore destroyed after it, so the directory outlives the
    // object that works in it.
    QTemporaryDir m_home;
    QByteArray m_previousHome;
    std::unique_ptr<SpLexicon> m_lexicon;
};

// A long word in the place of a short one. eSpeak NG's lengths vary by some
// milliseconds from one call to the next, so only Flite's diphone voice is
// held to the same samples.
const QString kLongWord = QStringLiteral("s uw 1 p er k ae 1 l ih f r ae 1 jh ax l ih s t ih k");

TEST_F(LexiconAudio, JapaneseWordSoundsAsTheWordItIsGiven)
{
    const std::unique_ptr<SpVoice> voice = voiceObject(kJapanese);
    ASSERT_TRUE(voice);
    const QString line = QStringLiteral("山に登りました。");
    const Sound before = speakToFile(*voice, line, 0);
    const Sound target = speakToFile(*voice, QStringLiteral("アメリカガッシューコクに登りました。"), 0);
    // The two readings must differ clearly in length, or the length check after the word is added
    // would prove nothing.
    ASSERT_GT(target.seconds, before.seconds + 0.5);

    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("山"), 0x411, SPSNoun,
                                          QStringLiteral("アメリカガッシューコク")),
              S_OK);
    const Sound given = speakToFile(*voice, line, 0);
    // The word given in the lexicon must sound as long as the same reading written in the text,
    // within 3 percent: 0.06 seconds for a target of 2 seconds.
    EXPECT_NEAR(given.seconds, target.seconds, 0.03 * target.seconds);

    // The removal repeats the word, language, part of speech and pronunciation of the entry that
    // was added.
    ASSERT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("山"), 0x411, SPSNoun,
                                             QStringLiteral("アメリカガッシューコク")),
              S_OK);
    EXPECT_NEAR(speakToFile(*voice, line, 0).seconds, before.seconds, 0.05)
        << "the engine's own reading again";
}

TEST_F(LexiconAudio, UsEnglishWordIsHeardOnBothEnginesFromTheNextSpeak)
{
    const QString line = QStringLiteral("I like tomato very much.");
    for (const QString& id : {QStringLiteral("espeak-ng/en-us"), QStringLiteral("flite/slt")}) {
        SCOPED_TRACE(id.toStdString());
        const std::unique_ptr<SpVoice> voice = voiceObject(id);
        ASSERT_TRUE(voice);
        const Sound before = speakToFile(*voice, line, 0);

        // The entry is written with a capital while the sentence has it in lower case, so the
        // lookup must match across case.
        ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("Tomato"), 0x409, SPSNoun, kLongWord), S_OK);
        const Sound given = speakToFile(*voice, line, 0);
        EXPECT_GT(given.seconds, before.seconds + 0.4);
        // A pron tag takes the same way to the engine.
        const Sound tagged = speakToFile(
            *voice, QStringLiteral("I like <pron sym=\"%1\">tomato</pron> very much.").arg(kLongWord),
            SVSFIsXML);
        EXPECT_NEAR(tagged.seconds, given.seconds, 0.05);

        // Removing the word inside the loop also lets the next voice take its "before" sound
        // without the entry.
        ASSERT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("Tomato"), 0x409, SPSNoun, kLongWord), S_OK);
        EXPECT_NEAR(speakToFile(*voice, line, 0).seconds, before.seconds, 0.05);
    }
}

TEST_F(LexiconAudio, RemovingTheWordRestoresTheSoundExactly)
{
    // Flite's diphone voice gives the same samples for the same text every time.
    const std::unique_ptr<SpVoice> voice = voiceObject(QStringLiteral("flite/kal16"));
    ASSERT_TRUE(voice);
    const QString line = QStringLiteral("Say tomato, and then tomatoes.");
    const Sound before = speakToFile(*voice, line, 0);
    ASSERT_EQ(m_lexicon->AddPronunciation(QStringLiteral("tomato"), 0x409, SPSUnknown,
                                          QStringLiteral("t ax m aa 1 t ow")),
              S_OK);
    const Sound given = speakToFile(*voice, line, 0);
    // Shows that the entry was really in use; otherwise the equality after its removal would hold
    // trivially.
    EXPECT_NE(given.samples, before.samples);
    ASSERT_EQ(m_lexicon->RemovePronunciation(QStringLiteral("tomato"), 0x409, SPSUnknown,
                                             QStringLiteral("t ax m aa 1 t ow")),
              S_OK);
    const Sound after = speakToFile(*voice, line, 0);
    // Two empty recordings would compare equal, so an unreadable file must fail here.
    ASSERT_FALSE(before.samples.empty());
    EXPECT_TRUE(after.samples == before.samples);
}

} // namespace
