// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class Mp3EncoderImpl;

// Constant-rate MP3 straight through LAME. libsndfile writes MP3 too, but at
// a LAME quality that costs several times the synthesis; at the bit rates
// speech is given, a faster one sounds the same.
class Mp3Encoder {
public:
    // write takes the file's bytes in order; rewriteStart puts the finished
    // info frame over the one the stream began with. false stops the encoder.
    using Write = std::function<bool(const void* data, std::size_t bytes)>;
    using RewriteStart = std::function<bool(const void* data, std::size_t bytes)>;
    Mp3Encoder(int rate, int channels, int kbps, Write write, RewriteStart rewriteStart);
    ~Mp3Encoder();

    bool start();
    bool encode(const short* frames, std::size_t count);
    // The last frames, and the info frame that tells players the length and
    // the encoder's delay and padding, so that they play exactly the samples given.
    bool finish();

private:
    std::unique_ptr<Mp3EncoderImpl> d;
};
