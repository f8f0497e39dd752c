// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed audio files written by the file stream: the type follows the
// extension; each decodes, with libsndfile and with ffprobe, to what was written.
#include "speech/platform/SpFileStream.h"
#include "speech/sound/AudioFileType.h"
#include "speech/sound/EncodedWriter.h"
#include "tests/support/WavFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// `seconds` of a 440 Hz tone in the type's layout, as a voice would give it.
std::string tone(int type, double seconds)
{
    const int rate = SpAudioFormat::samplesPerSec(type);
    const int channels = SpAudioFormat::channels(type);
    const bool eightBit = SpAudioFormat::bitsPerSample(type) == 8;
    std::string bytes;
    for (int i = 0; i < int(seconds * rate); ++i) {
        const int value = int(8000 * std::sin(2 * M_PI * 440 * i / rate));
        for (int c = 0; c < channels; ++c) {
            if (eightBit) {
                bytes += char((value >> 8) + 128);
            } else {
                bytes += char(value & 0xff);
                bytes += char((value >> 8) & 0xff);
            }
        }
    }
    return bytes;
}

std::shared_ptr<SpFileStream> newStream(int type, int quality = kDefaultAudioQuality)
{
    std::shared_ptr<SpFileStream> s;
    EXPECT_EQ(SpFileStream::create(&s), S_OK);
    SpAudioFormatPtr format;
    s->get_Format(&format);
    EXPECT_EQ(format->put_Type(type), S_OK);
    s->setQuality(quality);
    return s;
}

// Writes three utterances of one second each; false on a failure.
bool writeThreeSeconds(const std::shared_ptr<SpFileStream>& s, int type, const QString& path)
{
    if (s->Open(path, SSFMCreateForWrite, false) != S_OK)
        return false;
    const std::string second = tone(type, 1.0);
    for (int u = 0; u < 3; ++u)
        if (s->writeUtterance(second.data(), second.size()) != S_OK)
            return false;
    return s->Close() == S_OK;
}

// What a decoder may give out besides the samples: the encoder's delay and
// the last frame filled up. An MP3 frame at the low rates is 576 samples.
double padding(int type)
{
    return std::max(0.08, 3 * 576.0 / SpAudioFormat::samplesPerSec(type));
}

} // namespace

TEST(AudioFileTypeTest, TheExtensionNamesTheType)
{
    const struct {
        const char* path;
        std::optional<AudioFileType> type;
    } cases[] = {
        {"a.wav", AudioFileType::Wav},    {"b.WAV", AudioFileType::Wav},   {"/x/c.flac", AudioFileType::Flac},
        {"d.ogg", AudioFileType::Vorbis}, {"e.Opus", AudioFileType::Opus}, {"f.mp3", AudioFileType::Mp3},
        {"noextension", std::nullopt},    {"g.txt", std::nullopt},         {"dir.mp3/name", std::nullopt},
        {"h.wav.bak", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioFileTypeOf(c.path), c.type) << c.path;
    EXPECT_EQ(audioFileExtensions(), ".wav, .flac, .ogg, .opus, .mp3");
}

TEST(AudioFileTypeTest, EachEncoderGetsARateItTakes)
{
    const struct {
        AudioFileType type;
        int in, out;
    } cases[] = {
        {AudioFileType::Opus, 8000, 8000},     {AudioFileType::Opus, 11025, 12000},
        {AudioFileType::Opus, 22050, 24000},   {AudioFileType::Opus, 32000, 48000},
        {AudioFileType::Opus, 44100, 48000},   {AudioFileType::Mp3, 11025, 11025},
        {AudioFileType::Mp3, 22050, 22050},    {AudioFileType::Mp3, 48000, 48000},
        {AudioFileType::Vorbis, 11025, 11025}, {AudioFileType::Flac, 44100, 44100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodedWriter::fileRate(c.type, c.in), c.out) << audioFileExtension(c.type) << " " << c.in;
}

class EncodedFileTest : public testing::TestWithParam<std::tuple<const char*, int>> {
protected:
    QTemporaryDir m_dir;
};

// 8-bit mono at 8 kHz, 8-bit stereo at 11 kHz, eSpeak's 16-bit 22 kHz, 16-bit stereo at 44.1 kHz.
TEST_P(EncodedFileTest, DecodesToWhatWasWrittenWithBothDecoders)
{
    const auto [extension, type] = GetParam();
    const QString path = m_dir.filePath(QStringLiteral("out.") + extension);
    auto stream = newStream(type);
    ASSERT_TRUE(writeThreeSeconds(stream, type, path));
    EXPECT_EQ(stream->lastWritten().dataBytes, tone(type, 1.0).size() * 3);

    const WavSound w = readWav(path);
    ASSERT_TRUE(w.ok) << extension;
    EXPECT_EQ(w.info.channels, SpAudioFormat::channels(type));
    EXPECT_GE(w.seconds(), 3.0 * 0.99);
    EXPECT_LE(w.seconds(), 3.0 * 1.01 + padding(type));
    EXPECT_GT(w.rms(), 2000) << "the tone, not silence";
    const int major = w.info.format & SF_FORMAT_TYPEMASK;
    EXPECT_EQ(major, std::string(extension) == "flac"  ? SF_FORMAT_FLAC
                     : std::string(extension) == "mp3" ? SF_FORMAT_MPEG
                                                       : SF_FORMAT_OGG);

    const ProbedSound probed = ffprobe(path);
    ASSERT_TRUE(probed.ok) << extension;
    const char* codec = std::string(extension) == "ogg" ? "vorbis" : extension;
    EXPECT_EQ(probed.codec, QString::fromUtf8(codec));
    EXPECT_GE(probed.seconds, 3.0 * 0.99);
    EXPECT_LE(probed.seconds, 3.0 * 1.01 + padding(type));
}

INSTANTIATE_TEST_SUITE_P(Types, EncodedFileTest,
                         testing::Combine(testing::Values("flac", "ogg", "opus", "mp3"),
                                          testing::Values(4, 9, 22, 35)));

TEST(EncodedQualityTest, TheQualitySetsTheBitRate)
{
    QTemporaryDir dir;
    // MP3 at a constant rate: the table's rate exactly, as ffprobe reads it from the frames.
    for (int quality : {1, 3, 5}) {
        const QString path = dir.filePath(QStringLiteral("q%1.mp3").arg(quality));
        ASSERT_TRUE(writeThreeSeconds(newStream(22, quality), 22, path));
        EXPECT_EQ(ffprobe(path).bitRate, 1000 * audioFileBitrate(AudioFileType::Mp3, quality)) << quality;
    }
    // Opus and Vorbis vary their rate: each step up makes a larger file.
    for (const char* extension : {"opus", "ogg"}) {
        qint64 last = 0;
        for (int quality = 1; quality <= 5; ++quality) {
            const QString path = dir.filePath(QStringLiteral("q%1.").arg(quality) + extension);
            ASSERT_TRUE(writeThreeSeconds(newStream(22, quality), 22, path));
            EXPECT_GT(QFileInfo(path).size(), last) << extension << " " << quality;
            last = QFileInfo(path).size();
        }
    }
    // The default speech rate of Opus, 24 kbit/s, within what its rate control allows.
    const QString opus = dir.filePath(QStringLiteral("q3.opus"));
    EXPECT_NEAR(double(QFileInfo(opus).size()) * 8 / 3 / 1000, 24, 6);
}

// Every MP3 begins with an info frame that tells decoders the encoder's delay
// and padding: the file plays exactly the samples written, with no silence
// before them that would shift subtitles. The two decoders read it apart.
TEST(EncodedMp3Test, AnMp3DecodesToExactlyTheSamplesWritten)
{
    QTemporaryDir dir;
    for (int type : {22, 35}) { // 22 kHz mono (MPEG-2), 44.1 kHz stereo (MPEG-1)
        for (int quality : {kMinAudioQuality, kDefaultAudioQuality, kMaxAudioQuality}) {
            const QString path = dir.filePath(QStringLiteral("%1-%2.mp3").arg(type).arg(quality));
            ASSERT_TRUE(writeThreeSeconds(newStream(type, quality), type, path));
            const WavSound w = readWav(path); // through mpg123
            ASSERT_TRUE(w.ok);
            EXPECT_EQ(w.info.frames, 3 * SpAudioFormat::samplesPerSec(type)) << type << " " << quality;
            EXPECT_EQ(decodedFrames(path), 3 * SpAudioFormat::samplesPerSec(type)) << type << " " << quality;
        }
    }
}

// A full disk fails the write or the close with the disk's code, never quietly.
TEST(EncodedFullDiskTest, AFullDiskIsReportedForEveryType)
{
    QTemporaryDir dir;
    for (const char* extension : {"flac", "ogg", "opus", "mp3"}) {
        const QString path = dir.filePath(QStringLiteral("full.") + extension);
        const pid_t child = fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit r{4000, 4000};
            setrlimit(RLIMIT_FSIZE, &r);
            auto s = newStream(22);
            if (s->Open(path, SSFMCreateForWrite, false) != S_OK)
                _exit(1);
            const std::string second = tone(22, 1.0);
            HRESULT hr = S_OK;
            for (int u = 0; u < 20 && hr == S_OK; ++u)
                hr = s->writeUtterance(second.data(), second.size());
            const HRESULT closed = s->Close();
            _exit(hr == E_DISK_FULL || (hr == S_OK && closed == E_DISK_FULL) ? 0 : 2);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << extension;
    }
}
