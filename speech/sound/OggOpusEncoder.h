// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class OggOpusEncoderImpl;

// Ogg Opus straight through libopus and libogg. libsndfile writes Opus too,
// but always at libopus's highest complexity, several times slower than the
// synthesis; speech sounds the same at a middle one.
class OggOpusEncoder {
public:
    // write takes the file's bytes in order; false stops the encoder.
    using Write = std::function<bool(const void* data, std::size_t bytes)>;
    OggOpusEncoder(int rate, int channels, int inputRate, int bitsPerSecond, Write write);
    ~OggOpusEncoder();

    // The two header pages; false when the encoder cannot be made or written.
    bool start();
    bool encode(const short* frames, std::size_t count);
    // Writes out the pages held back, so that what was encoded is in the file.
    bool flush();
    // The last frame and the end of the stream, trimmed to the samples given.
    bool finish();

private:
    std::unique_ptr<OggOpusEncoderImpl> d;
};
