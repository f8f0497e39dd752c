// SPDX-License-Identifier: GPL-3.0-or-later
#include "speechd/Protocol.h"

namespace SdProtocol {

namespace {
constexpr char kEscape = 0x7d;
constexpr char kFlip = 0x20;
} // namespace

std::string escapeAudio(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 64 + 8);
    for (const char c : bytes) {
        // LF (0x0A) becomes 0x7D 0x2A, and 0x7D becomes 0x7D 0x5D. Neither second byte needs
        // escaping itself.
        if (c == '\n' || c == kEscape) {
            out.push_back(kEscape);
            out.push_back(char(c ^ kFlip));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string unescapeAudio(std::string_view escaped)
{
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // An escape byte at the very end has nothing to flip and is kept as it is.
        if (escaped[i] == kEscape && i + 1 < escaped.size())
            out.push_back(char(escaped[++i] ^ kFlip));
        else
            out.push_back(escaped[i]);
    }
    return out;
}

std::string audioBlock(const std::int16_t* samples, std::size_t count, int sampleRate)
{
    std::string raw(count * 2, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        // Low byte first whatever the machine's own order: -2 is 0xFFFE and goes out as FE FF.
        const auto v = std::uint16_t(samples[i]);
        raw[2 * i] = char(v & 0xff);
        raw[2 * i + 1] = char(v >> 8);
    }
    std::string out = "705-bits=16\n705-num_channels=1\n705-sample_rate=" + std::to_string(sampleRate) +
                      "\n705-num_samples=" + std::to_string(count) + "\n705-big_endian=0\n705-AUDIO";
    // Added by itself, since a NUL inside the literal would end the string there.
    out.push_back('\0');
    out += escapeAudio(raw);
    out += "\n705 AUDIO\n";
    return out;
}

std::string_view unstuffLine(std::string_view line)
{
    // Only a line of exactly two dots is changed; "..." passes as it is.
    return line == ".." ? line.substr(1) : line;
}

} // namespace SdProtocol
