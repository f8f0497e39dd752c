// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The result code of a failed file call's errno.
HRESULT fileResultForErrno(int error);

// The header of a PCM file holding dataBytes of audio in formatType: the
// plain 44-byte RIFF header, or the 80-byte RF64 one. A final header counts
// the pad byte that follows odd-sized data.
std::string wavHeader(int formatType, std::uint64_t dataBytes, bool rf64, bool final);

// Writes PCM into an open file: a plain WAV file while its sizes fit 32 bits,
// turned into RF64 when the data grows beyond that. The header is brought up
// to date after every append, so a file cut short stays readable.
class WavWriter {
public:
    // The most data a plain WAV file holds with room for its pad byte.
    static constexpr std::uint64_t kPlainLimit = 0xFFFFFFFFull - 36 - 1;

    // plainLimit: where RF64 takes over (lower only to test the switch).
    WavWriter(int fd, int formatType, std::uint64_t plainLimit = kPlainLimit);

    HRESULT start();
    // A failed append leaves the file as it was before it.
    HRESULT append(const void* data, std::size_t bytes);
    // The pad byte and the final sizes.
    HRESULT finish();

    std::uint64_t dataBytes() const { return m_data; }
    bool rf64() const { return m_rf64; }

private:
    std::uint64_t headerBytes() const;
    HRESULT writeAt(const void* data, std::size_t bytes, std::uint64_t at);
    HRESULT writeHeader(bool final);
    HRESULT becomeRf64();

    int m_fd;
    int m_type;
    std::uint64_t m_limit;
    std::uint64_t m_data = 0;
    bool m_rf64 = false;
};
