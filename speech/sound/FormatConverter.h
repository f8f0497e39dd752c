// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class FormatConverterImpl;

// Converts an engine's 16-bit mono samples to a format type 4..39: rate by
// libsoxr (high quality, no dither, so the result does not depend on how the
// input is chunked), then width (8-bit unsigned or 16-bit) and channels.
class FormatConverter {
public:
    FormatConverter(int inputRate, int formatType);
    ~FormatConverter();

    // Appends the converted bytes to out.
    void process(const std::int16_t* samples, std::size_t count, std::string* out);
    // Appends what the resampler holds back; call at the end of each utterance.
    void flush(std::string* out);

private:
    std::unique_ptr<FormatConverterImpl> d;
};
