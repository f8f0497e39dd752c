// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/WavWriter.h"

#include "speech/core/SpTypes.h"

#include <algorithm>
#include <cerrno>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds PCM file headers and keeps a growing file in step with them. After start() has written an
// empty header, each append() puts its bytes behind the data so far, raises m_data and rewrites
// the header at offset 0; finish() adds the pad byte and the final sizes. m_data and m_rf64
// together determine where the data begins and ends, so both must match what is on disk. When an
// append would pass m_limit, becomeRf64() first moves the existing data up to make room for the
// larger header.
constexpr std::uint64_t kPlainHeader = 44;
constexpr std::uint64_t kRf64Header = 80; // a ds64 chunk of 36 bytes more

// Shifting out the low byte first gives little-endian output on any machine: 44 becomes 2C 00 00
// 00.
void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

void put64(std::string& out, std::uint64_t v)
{
    put32(out, std::uint32_t(v));
    put32(out, std::uint32_t(v >> 32));
}

void put16(std::string& out, std::uint16_t v)
{
    out += char(v & 0xff);
    out += char(v >> 8);
}

} // namespace

HRESULT fileResultForErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return E_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return E_ACCESSDENIED;
    case EWOULDBLOCK:
        return E_LOCK_VIOLATION;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // the file size limit: no more room for this file
        return E_DISK_FULL;
    default:
        return E_FAIL;
    }
}

std::string wavHeader(int formatType, std::uint64_t dataBytes, bool rf64, bool final)
{
    const std::uint32_t rate = std::uint32_t(SpAudioFormat::samplesPerSec(formatType));
    const std::uint16_t channels = std::uint16_t(SpAudioFormat::channels(formatType));
    const std::uint16_t bits = std::uint16_t(SpAudioFormat::bitsPerSample(formatType));
    const std::uint16_t blockAlign = std::uint16_t(channels * bits / 8);
    // Only a final header counts the pad byte, because until finish() an odd-sized file has none
    // after its data.
    const std::uint64_t pad = final ? (dataBytes & 1) : 0;
    const std::uint64_t fileBytes = (rf64 ? kRf64Header : kPlainHeader) + dataBytes + pad;

    std::string h;
    h.reserve(std::size_t(kRf64Header));
    h += rf64 ? "RF64" : "RIFF";
    // The size leaves out the first 8 bytes, the tag and this field: 1000 data bytes make a plain
    // file of 1044 and a size of 1036. In RF64 the all-ones value sends readers to the 64-bit
    // sizes in ds64.
    put32(h, rf64 ? 0xFFFFFFFFu : std::uint32_t(fileBytes - 8));
    h += "WAVE";
    if (rf64) {
        h += "ds64";
        // Three 64-bit values and one 32-bit value follow: 3 * 8 + 4 = 28.
        put32(h, 28);
        put64(h, fileBytes - 8);
        put64(h, dataBytes);
        // The number of sample frames, one sample for each channel; 16-bit stereo has a blockAlign
        // of 4. The test avoids dividing by zero.
        put64(h, blockAlign ? dataBytes / blockAlign : 0);
        put32(h, 0); // no table of further chunk sizes
    }
    h += "fmt ";
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, channels);
    put32(h, rate);
    put32(h, rate * blockAlign);
    put16(h, blockAlign);
    put16(h, bits);
    h += "data";
    put32(h, rf64 ? 0xFFFFFFFFu : std::uint32_t(dataBytes));
    return h;
}

// Nothing is written until start(), and the descriptor is not closed here, so it remains the
// caller's.
WavWriter::WavWriter(int fd, int formatType, std::uint64_t plainLimit)
    : m_fd(fd), m_type(formatType), m_limit(plainLimit)
{
}

std::uint64_t WavWriter::headerBytes() const
{
    return m_rf64 ? kRf64Header : kPlainHeader;
}

// pwrite may take only part of the bytes, so the loop goes on from where it stopped. Zero bytes to
// write is a success that leaves the file untouched.
HRESULT WavWriter::writeAt(const void* data, std::size_t bytes, std::uint64_t at)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(m_fd, p, bytes, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fileResultForErrno(errno);
        // No progress without an error counts as a full disk; otherwise the loop could spin
        // forever.
        if (n == 0)
            return E_DISK_FULL;
        p += n;
        at += std::uint64_t(n);
        bytes -= std::size_t(n);
    }
    return S_OK;
}

HRESULT WavWriter::writeHeader(bool final)
{
    const std::string h = wavHeader(m_type, m_data, m_rf64, final);
    return writeAt(h.data(), h.size(), 0);
}

HRESULT WavWriter::start()
{
    m_data = 0;
    m_rf64 = false;
    return writeHeader(false);
}

HRESULT WavWriter::append(const void* data, std::size_t bytes)
{
    // Tested before writing, so plain data stays within the limit. With a limit of 100 and 90
    // bytes held, 10 more stay plain and 11 cause the switch.
    if (!m_rf64 && m_data + bytes > m_limit) {
        const HRESULT hr = becomeRf64();
        if (Failed(hr))
            return hr;
    }
    // Must be computed after the possible switch, which moves the end of the data by 36 bytes.
    const std::uint64_t end = headerBytes() + m_data;
    const HRESULT hr = writeAt(data, bytes, end);
    if (Failed(hr)) {
        // Only whole utterances: what failed halfway goes, and the header
        // still describes the rest.
        (void)!::ftruncate(m_fd, off_t(end));
        return hr;
    }
    m_data += bytes;
    return writeHeader(false);
}

// The ds64 chunk goes before the format: the data moves up by its size, from
// the end backwards. Its room is taken first, so a full disk leaves the
// plain file whole.
HRESULT WavWriter::becomeRf64()
{
    const std::uint64_t shift = kRf64Header - kPlainHeader;
    const std::uint64_t end = kPlainHeader + m_data;
    const std::vector<char> room(std::size_t(shift), 0);
    HRESULT hr = writeAt(room.data(), room.size(), end);
    if (Failed(hr)) {
        (void)!::ftruncate(m_fd, off_t(end));
        return hr;
    }
    std::vector<char> buffer(std::size_t(std::min<std::uint64_t>(m_data, 1 << 20)));
    // Source and target overlap, the target being 36 bytes higher. Copying from the front would
    // overwrite data not yet read. With 100 bytes of data, the single chunk goes from offset 44 to
    // 80.
    for (std::uint64_t left = m_data; left > 0;) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
        const std::uint64_t from = kPlainHeader + left - chunk;
        std::size_t got = 0;
        while (got < chunk) {
            const ssize_t n = ::pread(m_fd, buffer.data() + got, chunk - got, off_t(from + got));
            if (n < 0 && errno == EINTR)
                continue;
            // Reading nothing means the file is shorter than m_data claims, which is a failure.
            if (n <= 0)
                return n < 0 ? fileResultForErrno(errno) : E_FAIL;
            got += std::size_t(n);
        }
        hr = writeAt(buffer.data(), chunk, from + shift);
        if (Failed(hr))
            return hr;
        left -= chunk;
    }
    // Set before the header is written so that the 80-byte form comes out. It covers the first 36
    // bytes of the old data area, which have already been copied upwards.
    m_rf64 = true;
    return writeHeader(false);
}

HRESULT WavWriter::finish()
{
    // Chunks are padded to an even size. m_data is not raised, since the data chunk's own size
    // leaves the pad byte out.
    if (m_data & 1) {
        const char pad = 0;
        if (Failed(writeAt(&pad, 1, headerBytes() + m_data)))
            return writeHeader(false); // no room for the pad byte: the file ends with the data
    }
    return writeHeader(true);
}
