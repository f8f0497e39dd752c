// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/Mp3Encoder.h"

#include <lame.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// LAME's fast setting: about a third of the time of the quality libsndfile
// asks for. Measured on eSpeak NG's speech at 48 kbit/s, the decoded sound
// lies no further from the original than at that quality.
constexpr int kQuality = 7;

void put32(unsigned char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// CRC-16 with the polynomial 0x8005, bits reflected, as the tag's last field wants it.
std::uint16_t crc16(const unsigned char* data, std::size_t bytes)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

} // namespace

// The first frame of the file describes the stream instead of sounding: a
// Xing "Info" header and LAME's extension with the frame count and the
// encoder's delay and padding, so that players play exactly the samples
// given and subtitles stay on their sound. LAME writes one of its own only
// where a frame also has room for a seek table, which speech's low rates do
// not give; this one goes without the table, which a constant rate does not need.
struct InfoFrame {
    std::vector<unsigned char> bytes; // empty when a frame has no room for it

    InfoFrame(const unsigned char* firstHeader, int kbps, int rate, std::uint32_t frames,
              std::uint32_t streamBytes, int delay, int padding, int lowpass)
    {
        const bool mpeg1 = (firstHeader[1] & 0x18) == 0x18;
        const bool mono = (firstHeader[3] & 0xC0) == 0xC0;
        const std::size_t size = std::size_t((mpeg1 ? 144000 : 72000) * kbps / rate);
        const std::size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const std::size_t tag = 4 + sideInfo;
        const std::size_t end = tag + 20 + 36;
        if (size < end)
            return;
        bytes.assign(size, 0);
        unsigned char* f = bytes.data();
        std::copy(firstHeader, firstHeader + 4, f);
        f[2] &= ~0x02; // no padding byte: the size above
        std::copy_n("Info", 4, f + tag);
        put32(f + tag + 4, 0x1 | 0x2 | 0x8); // frames, bytes and quality present; no seek table
        put32(f + tag + 8, frames);
        put32(f + tag + 12, std::uint32_t(size) + streamBytes);
        put32(f + tag + 16, 0);
        unsigned char* lame = f + tag + 20;
        const char* version = get_lame_very_short_version();
        for (int i = 0; i < 9 && version[i]; ++i)
            lame[i] = static_cast<unsigned char>(version[i]);
        lame[9] = 0x01; // revision 0, constant bit rate
        lame[10] = static_cast<unsigned char>(std::clamp(lowpass / 100, 0, 255));
        lame[20] = static_cast<unsigned char>(std::min(kbps, 255));
        delay = std::clamp(delay, 0, 4095);
        padding = std::clamp(padding, 0, 4095);
        lame[21] = static_cast<unsigned char>(delay >> 4);
        lame[22] = static_cast<unsigned char>(((delay & 0xF) << 4) | (padding >> 8));
        lame[23] = static_cast<unsigned char>(padding & 0xFF);
        put32(lame + 28, std::uint32_t(size) + streamBytes);
        const std::uint16_t crc = crc16(f, std::size_t(lame + 34 - f));
        lame[34] = static_cast<unsigned char>(crc >> 8);
        lame[35] = static_cast<unsigned char>(crc & 0xFF);
    }
};

class Mp3EncoderImpl {
public:
    ~Mp3EncoderImpl()
    {
        if (lame)
            lame_close(lame);
    }
    bool put(int bytes);
    InfoFrame info(std::uint32_t frames, int padding) const
    {
        return InfoFrame(firstHeader, lame_get_brate(lame), lame_get_out_samplerate(lame), frames,
                         streamBytes, lame_get_encoder_delay(lame), padding, lame_get_lowpassfreq(lame));
    }

    int rate = 0, channels = 0, kbps = 0;
    Mp3Encoder::Write write;
    Mp3Encoder::RewriteStart rewriteStart;
    lame_t lame = nullptr;
    std::vector<unsigned char> out;
    unsigned char firstHeader[4] = {};
    bool started = false;
    bool described = false;        // the file begins with an info frame
    std::uint32_t streamBytes = 0; // LAME's bytes, after the info frame
};

bool Mp3EncoderImpl::put(int bytes)
{
    if (bytes < 0)
        return false;
    if (bytes == 0)
        return true;
    if (!started) {
        // The info frame takes the first frame's header; until the end it
        // holds no count, which players read as a stream of unknown length.
        started = true;
        std::copy(out.begin(), out.begin() + 4, firstHeader);
        const InfoFrame placeholder = info(0, 0);
        described = bytes >= 4 && out[0] == 0xFF && (out[1] & 0xE0) == 0xE0 && !placeholder.bytes.empty();
        if (described && !write(placeholder.bytes.data(), placeholder.bytes.size()))
            return false;
    }
    streamBytes += std::uint32_t(bytes);
    return write(out.data(), std::size_t(bytes));
}

Mp3Encoder::Mp3Encoder(int rate, int channels, int kbps, Write write, RewriteStart rewriteStart)
    : d(std::make_unique<Mp3EncoderImpl>())
{
    d->rate = rate;
    d->channels = channels;
    d->kbps = kbps;
    d->write = std::move(write);
    d->rewriteStart = std::move(rewriteStart);
}

Mp3Encoder::~Mp3Encoder() = default;

bool Mp3Encoder::start()
{
    if (d->channels < 1 || d->channels > 2)
        return false;
    d->lame = lame_init();
    if (!d->lame)
        return false;
    lame_set_in_samplerate(d->lame, d->rate);
    lame_set_out_samplerate(d->lame, d->rate);
    lame_set_num_channels(d->lame, d->channels);
    lame_set_mode(d->lame, d->channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(d->lame, vbr_off); // players know the length of a constant-rate file at once
    lame_set_brate(d->lame, d->kbps);
    lame_set_quality(d->lame, kQuality);
    lame_set_bWriteVbrTag(d->lame, 0); // the info frame is ours
    return lame_init_params(d->lame) >= 0;
}

bool Mp3Encoder::encode(const short* frames, std::size_t count)
{
    // LAME's own bound on what one call can give out.
    constexpr std::size_t kChunk = 8192;
    for (std::size_t at = 0; at < count; at += kChunk) {
        const int n = int(std::min(kChunk, count - at));
        d->out.resize(std::size_t(n) * 5 / 4 + 7200);
        const short* pcm = frames + at * std::size_t(d->channels);
        const int bytes =
            d->channels == 1 ? lame_encode_buffer(d->lame, pcm, nullptr, n, d->out.data(), int(d->out.size()))
                             : lame_encode_buffer_interleaved(d->lame, const_cast<short*>(pcm), n,
                                                              d->out.data(), int(d->out.size()));
        if (!d->put(bytes))
            return false;
    }
    return true;
}

bool Mp3Encoder::finish()
{
    d->out.resize(7200);
    if (!d->put(lame_encode_flush(d->lame, d->out.data(), int(d->out.size()))))
        return false;
    if (!d->described)
        return true;
    const InfoFrame info =
        d->info(std::uint32_t(lame_get_frameNum(d->lame)), lame_get_encoder_padding(d->lame));
    return d->rewriteStart(info.bytes.data(), info.bytes.size());
}
