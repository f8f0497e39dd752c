// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The pieces of the output-module protocol that are pure text: the escaping of
// audio blocks and the lines that close a block of data.
namespace SdProtocol {

// The audio bytes with every LF and 0x7D escaped: 0x7D, then the byte with its
// 0x20 bit flipped, so that an audio block never holds a line break.
std::string escapeAudio(std::string_view bytes);
// The inverse, for the tests and anyone reading the module's output.
std::string unescapeAudio(std::string_view escaped);

// One 705 block: the format lines, the escaped samples (16-bit little-endian
// mono) after "705-AUDIO" and a NUL, and the closing line.
std::string audioBlock(const std::int16_t* samples, std::size_t count, int sampleRate);

// A line of a data block as it was meant: a line of two dots stands for a
// line of one dot.
std::string_view unstuffLine(std::string_view line);
// Whether a line ends a data block (a single dot).
inline bool endsBlock(std::string_view line)
{
    return line == ".";
}

} // namespace SdProtocol
