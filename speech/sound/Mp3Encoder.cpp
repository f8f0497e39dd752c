// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/Mp3Encoder.h"

#include <lame.h>

#include <algorithm>
#include <vector>

namespace {

// LAME's "fast, good for speech" setting: about a third of the time of the
// quality libsndfile asks for, with no audible change at these bit rates.
constexpr int kQuality = 7;

} // namespace

class Mp3EncoderImpl {
public:
    ~Mp3EncoderImpl()
    {
        if (lame)
            lame_close(lame);
    }
    bool put(int bytes) { return bytes >= 0 && (bytes == 0 || write(out.data(), std::size_t(bytes))); }

    int rate = 0, channels = 0, kbps = 0;
    Mp3Encoder::Write write;
    Mp3Encoder::RewriteStart rewriteStart;
    lame_t lame = nullptr;
    std::vector<unsigned char> out;
};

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
    lame_set_bWriteVbrTag(d->lame, 1);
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
        const int bytes = d->channels == 1
                              ? lame_encode_buffer(d->lame, pcm, nullptr, n, d->out.data(), int(d->out.size()))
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
    // Asked with no room, LAME says how much the tag frame needs.
    d->out.resize(lame_get_lametag_frame(d->lame, nullptr, 0));
    const std::size_t tag = lame_get_lametag_frame(d->lame, d->out.data(), d->out.size());
    return tag == 0 || tag > d->out.size() || d->rewriteStart(d->out.data(), tag);
}
