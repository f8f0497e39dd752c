// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/OggOpusEncoder.h"

#include <ogg/ogg.h>
#include <opus.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Fast enough to keep pace with eSpeak NG on one core, and clear for speech.
constexpr int kComplexity = 3;

void put16(std::string& out, unsigned v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

class OggOpusEncoderImpl {
public:
    bool writePages(bool flush)
    {
        ogg_page page;
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
            if (!write(page.header, std::size_t(page.header_len)) ||
                !write(page.body, std::size_t(page.body_len)))
                return false;
        return true;
    }
    bool packet(const unsigned char* data, std::size_t bytes, std::int64_t granule, bool first, bool last)
    {
        ogg_packet p{};
        p.packet = const_cast<unsigned char*>(data);
        p.bytes = long(bytes);
        p.b_o_s = first;
        p.e_o_s = last;
        p.granulepos = granule;
        p.packetno = packetNumber++;
        return ogg_stream_packetin(&stream, &p) == 0;
    }
    bool encodeFrame(bool last);
    // real false: silence after the end, which the granule positions leave out.
    bool take(const short* frames, std::size_t count, bool real);

    int rate = 0, channels = 0, inputRate = 0, bitsPerSecond = 0;
    OggOpusEncoder::Write write;
    OpusEncoder* encoder = nullptr;
    ogg_stream_state stream{};
    bool streamMade = false;
    std::int64_t packetNumber = 0;
    int frameSize = 0; // samples per channel in 20 ms
    int preSkip = 0;   // at 48 kHz
    std::vector<short> pending;
    std::int64_t given = 0;   // samples per channel given
    std::int64_t encoded = 0; // samples per channel in the packets so far
};

bool OggOpusEncoderImpl::encodeFrame(bool last)
{
    pending.resize(std::size_t(frameSize * channels), 0); // the last frame is filled up with silence
    unsigned char out[4000];
    const opus_int32 bytes = opus_encode(encoder, pending.data(), frameSize, out, sizeof out);
    pending.clear();
    if (bytes < 0)
        return false;
    encoded += frameSize;
    const std::int64_t scale = 48000 / rate;
    // The end's granule position trims the silence the last frame was filled with.
    const std::int64_t granule = preSkip + std::min(encoded, given) * scale;
    return packet(out, std::size_t(bytes), granule, false, last) && writePages(false);
}

OggOpusEncoder::OggOpusEncoder(int rate, int channels, int inputRate, int bitsPerSecond, Write write)
    : d(std::make_unique<OggOpusEncoderImpl>())
{
    d->rate = rate;
    d->channels = channels;
    d->inputRate = inputRate;
    d->bitsPerSecond = bitsPerSecond;
    d->write = std::move(write);
    d->frameSize = rate / 50;
}

OggOpusEncoder::~OggOpusEncoder()
{
    if (d->encoder)
        opus_encoder_destroy(d->encoder);
    if (d->streamMade)
        ogg_stream_clear(&d->stream);
}

bool OggOpusEncoder::start()
{
    int error = 0;
    d->encoder = opus_encoder_create(d->rate, d->channels, OPUS_APPLICATION_AUDIO, &error);
    if (!d->encoder || error != OPUS_OK)
        return false;
    opus_encoder_ctl(d->encoder, OPUS_SET_BITRATE(d->bitsPerSecond));
    opus_encoder_ctl(d->encoder, OPUS_SET_COMPLEXITY(kComplexity));
    // No hint that the signal is speech: it costs twice the time for files
    // a few percent smaller.
    opus_int32 lookahead = 0;
    opus_encoder_ctl(d->encoder, OPUS_GET_LOOKAHEAD(&lookahead));
    d->preSkip = int(lookahead) * (48000 / d->rate);
    std::random_device random;
    if (ogg_stream_init(&d->stream, int(random())) != 0)
        return false;
    d->streamMade = true;

    std::string head = "OpusHead";
    head += char(1);
    head += char(d->channels);
    put16(head, unsigned(d->preSkip));
    put32(head, std::uint32_t(d->inputRate));
    put16(head, 0);  // output gain
    head += char(0); // one stream, mono or stereo
    std::string tags = "OpusTags";
    const std::string vendor = opus_get_version_string();
    put32(tags, std::uint32_t(vendor.size()));
    tags += vendor;
    put32(tags, 0); // no comments
    return d->packet(reinterpret_cast<const unsigned char*>(head.data()), head.size(), 0, true, false) &&
           d->writePages(true) &&
           d->packet(reinterpret_cast<const unsigned char*>(tags.data()), tags.size(), 0, false, false) &&
           d->writePages(true);
}

bool OggOpusEncoderImpl::take(const short* frames, std::size_t count, bool real)
{
    const std::size_t frameSamples = std::size_t(frameSize * channels);
    const short* end = frames + count * std::size_t(channels);
    if (real)
        given += std::int64_t(count);
    while (frames < end) {
        const std::size_t part = std::min(frameSamples - pending.size(), std::size_t(end - frames));
        pending.insert(pending.end(), frames, frames + part);
        frames += part;
        if (pending.size() == frameSamples && !encodeFrame(false))
            return false;
    }
    return true;
}

bool OggOpusEncoder::encode(const short* frames, std::size_t count)
{
    return d->take(frames, count, true);
}

bool OggOpusEncoder::flush()
{
    return d->writePages(true);
}

bool OggOpusEncoder::finish()
{
    // The encoder gives out its last samples only after its look-ahead more.
    const std::size_t delay = std::size_t(d->preSkip / (48000 / d->rate));
    const std::vector<short> silence(delay * std::size_t(d->channels), 0);
    return d->take(silence.data(), delay, false) && d->encodeFrame(true) && d->writePages(true);
}
