// SPDX-License-Identifier: GPL-3.0-or-later
// FormatConverter: engine samples to every kind of output format.
#include "speech/core/SpTypes.h"
#include "speech/sound/FormatConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Feeds synthetic sine tones through FormatConverter and checks length, pitch, channel layout,
// sample values and filtering of the bytes that come out. The parameterized tests run over a table
// of input rates and output types, the plain ones look at single properties with exact or measured
// values. Input comes from tone, convertAll gives the reference output of a fresh converter, and
// channelSamples turns bytes back into numbers that can be measured. A converter is fed through
// process and ended with flush, which completes an utterance.
std::vector<std::int16_t> tone(int rate, double seconds, double hz = 440.0, double amplitude = 12000.0)
{
    // The count is cut to whole samples: 0.25 s at 22050 Hz is 5512.5, so 5512 samples.
    std::vector<std::int16_t> samples(size_t(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            std::int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
    return samples;
}

// One process call and one flush on a new converter, so no earlier input can affect the result.
// Other tests compare against these bytes.
std::string convertAll(int inRate, int type, const std::vector<std::int16_t>& in)
{
    FormatConverter converter(inRate, type);
    std::string out;
    converter.process(in.data(), in.size(), &out);
    converter.flush(&out);
    return out;
}

// Channel `channel` of the converted bytes as signed 16-bit values.
std::vector<int> channelSamples(const std::string& bytes, int type, int channel)
{
    const int width = SpAudioFormat::bitsPerSample(type) / 8;
    const int channels = SpAudioFormat::channels(type);
    const size_t frame = size_t(width * channels);
    std::vector<int> result;
    // Channels are interleaved, so each step skips a whole frame; an incomplete frame at the end
    // is left out.
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + size_t(channel * width));
        // 8-bit samples are unsigned around 128 and are scaled up to the 16-bit range: 129 becomes
        // 256, 0 becomes -32768. 16-bit samples are low byte first, and the cast restores the
        // sign: FF FF is 65535, then -1.
        result.push_back(width == 1 ? (int(p[0]) - 128) * 256 : int(std::int16_t(p[0] | (p[1] << 8))));
    }
    return result;
}

// Counts sign changes between neighbours, with zero taken as positive: 5, 0, -3 gives one
// crossing, and 5, 0, 5 gives none.
int zeroCrossings(const std::vector<int>& s)
{
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

struct Case {
    int inRate;
    int type;
};

// GoogleTest needs unique names of letters, digits and underscores. The input rate is included
// because one output type can appear with several rates; Case{22050, 22} becomes
// from22050_to22050_16bit_mono.
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    const int type = info.param.type;
    return "from" + std::to_string(info.param.inRate) + "_to" +
           std::to_string(SpAudioFormat::samplesPerSec(type)) + "_" +
           std::to_string(SpAudioFormat::bitsPerSample(type)) + "bit_" +
           (SpAudioFormat::channels(type) == 2 ? "stereo" : "mono");
}

class ConverterTest : public testing::TestWithParam<Case> {};

TEST_P(ConverterTest, lengthPitchAndLayoutFollowTheFormat)
{
    const auto [inRate, type] = GetParam();
    const int outRate = SpAudioFormat::samplesPerSec(type);
    const int channels = SpAudioFormat::channels(type);
    const int frame = SpAudioFormat::bitsPerSample(type) / 8 * channels;
    const std::string out = convertAll(inRate, type, tone(inRate, 1.0));

    ASSERT_EQ(out.size() % size_t(frame), 0u);
    const double frames = double(out.size()) / frame;
    // Resampling may round the length, so 0.5 % plus 4 frames is allowed: 44 frames at 8000 Hz.
    EXPECT_NEAR(frames, outRate, outRate * 0.005 + 4) << "one second in, one second out";

    const std::vector<int> left = channelSamples(out, type, 0);
    // 440 Hz crosses zero 880 times a second whatever the rate.
    EXPECT_NEAR(zeroCrossings(left), 880, 880 * 0.02);
    if (channels == 2) {
        EXPECT_EQ(left, channelSamples(out, type, 1)) << "stereo duplicates the mono signal";
    }
}

// The resampler's state must carry over between process calls, so that where the input is cut
// leaves no trace in the output.
TEST_P(ConverterTest, chunkedInputGivesTheSameBytes)
{
    const auto [inRate, type] = GetParam();
    const std::vector<std::int16_t> in = tone(inRate, 0.7, 523.0);
    const std::string whole = convertAll(inRate, type, in);

    FormatConverter converter(inRate, type);
    std::string chunked;
    // The uneven sizes, from a single sample to 4096, add up to 5322, so even the shortest input,
    // about 5600 samples at 8000 Hz, goes through all of them. The last chunk is capped at what
    // remains.
    const size_t sizes[] = {1, 7, 100, 1103, 13, 4096, 2};
    size_t at = 0;
    for (size_t i = 0; at < in.size(); ++i) {
        const size_t n = std::min(sizes[i % std::size(sizes)], in.size() - at);
        converter.process(in.data() + at, n, &chunked);
        at += n;
    }
    converter.flush(&chunked);
    EXPECT_EQ(chunked, whole);
}

// One converter handles two utterances in a row, and each must equal the output of a new
// converter; flush therefore has to reset the state as well as empty it.
TEST_P(ConverterTest, eachUtteranceStartsFresh)
{
    const auto [inRate, type] = GetParam();
    const std::vector<std::int16_t> first = tone(inRate, 0.3, 300.0);
    const std::vector<std::int16_t> second = tone(inRate, 0.2, 700.0);

    FormatConverter converter(inRate, type);
    std::string a;
    converter.process(first.data(), first.size(), &a);
    converter.flush(&a);
    std::string b;
    converter.process(second.data(), second.size(), &b);
    converter.flush(&b);
    EXPECT_EQ(a, convertAll(inRate, type, first));
    EXPECT_EQ(b, convertAll(inRate, type, second)) << "nothing of the first utterance leaks into the second";
}

// Engine rates 22050 (eSpeak NG), 16000 and 8000 (Flite) against formats of every width,
// channel count and direction of rate change.
INSTANTIATE_TEST_SUITE_P(Formats, ConverterTest,
                         testing::Values(Case{22050, 4}, Case{22050, 5}, Case{22050, 6}, Case{22050, 7},
                                         Case{22050, 9}, Case{22050, 22}, Case{22050, 23}, Case{22050, 20},
                                         Case{22050, 35}, Case{22050, 39}, Case{16000, 36}, Case{16000, 18},
                                         Case{16000, 13}, Case{16000, 27}, Case{8000, 38}, Case{8000, 4},
                                         Case{8000, 21}),
                         caseName);

TEST(Converter, sameRateSixteenBitMonoPassesSamplesThrough)
{
    const std::vector<std::int16_t> in = tone(22050, 0.25);
    FormatConverter converter(22050, SpAudioFormat::typeFor(22050, 16, 1));
    std::string out;
    converter.process(in.data(), in.size(), &out);
    // Taken before flush, so the comparison below shows that flush adds nothing when the rates are
    // equal.
    const size_t immediate = out.size();
    converter.flush(&out);
    EXPECT_EQ(immediate, out.size()) << "no resampler holds anything back";
    ASSERT_EQ(out.size(), in.size() * 2);
    EXPECT_EQ(0, std::memcmp(out.data(), in.data(), out.size()));
}

TEST(Converter, eightBitIsUnsignedAroundCentre)
{
    const int type = SpAudioFormat::typeFor(16000, 8, 1);
    const std::vector<std::int16_t> silence(16000, 0);
    const std::string quiet = convertAll(16000, type, silence);
    ASSERT_EQ(quiet.size(), silence.size());
    EXPECT_EQ(quiet, std::string(quiet.size(), char(128)));

    // Both ends of the range, then values that show the rounding. 256 is one 8-bit step above the
    // centre, giving 129; -1 rounds down to 127, where rounding toward zero would give 128.
    const std::int16_t extremes[] = {32767, -32768, 256, -1};
    std::string out;
    FormatConverter(16000, type).process(extremes, std::size(extremes), &out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(std::uint8_t(out[0]), 255);
    EXPECT_EQ(std::uint8_t(out[1]), 0);
    EXPECT_EQ(std::uint8_t(out[2]), 129);
    EXPECT_EQ(std::uint8_t(out[3]), 127);
}

TEST(Converter, downsamplingRemovesToneAboveTheNewNyquist)
{
    // 6 kHz cannot exist at 8 kHz: the filter must suppress it, not fold it to 2 kHz.
    const std::vector<std::int16_t> high = tone(22050, 0.5, 6000.0);
    const int type = SpAudioFormat::typeFor(8000, 16, 1);
    const std::vector<int> out = channelSamples(convertAll(22050, type, high), type, 0);
    double energy = 0;
    // 500 samples at each end are skipped, as the filter's response to the abrupt start and stop
    // would distort the measure. About 4000 come out, so some 3000 are summed, matching the
    // divisor size - 1000.
    for (size_t i = 500; i + 500 < out.size(); ++i)
        energy += double(out[i]) * out[i];
    const double rms = std::sqrt(energy / double(out.size() - 1000));
    // A sine of amplitude 12000 has an RMS of about 8485; at most 1 % of it, about 85, may remain,
    // which is 40 dB of suppression.
    EXPECT_LT(rms, 12000 / std::sqrt(2.0) * 0.01);
}

} // namespace
