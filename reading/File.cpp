// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/File.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "settings/Ini.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The character set of an 8-bit text is judged on this much of its start.
const std::size_t kEncodingSample = 64 * 1024;

} // namespace

CFile::CFile(CIni* ini, CMsg* msg) : m_msg(msg), m_ini(ini) {}

CFile::~CFile()
{
    Close();
}

bool CFile::Open(const std::string&)
{
    return true;
}

void CFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the shared lock too
    m_fd = -1;
}

void CFile::report(const std::string& utf8Prefix, const std::string& bytes, const std::string& utf8Suffix)
{
    if (m_msg)
        m_msg->Report(MSG_ERROR, CodePage::fromUtf8(utf8Prefix) + bytes + CodePage::fromUtf8(utf8Suffix));
}

CFileIn::CFileIn(CIni* ini, CMsg* msg) : CFile(ini, msg) {}

CFileIn::~CFileIn() = default;

bool CFileIn::Open(const std::string& path)
{
    const std::size_t block = std::size_t(m_ini ? m_ini->InputBlockKB : 4) * 1024;
    m_path = path;
    m_capacity = block;
    Close();

    // A pipe or a device is opened without waiting for a writer; reads wait
    // for data in short steps instead.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Others may read the text while we do, but not write it.
    bool locked = false;
    if (m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        locked = errno == EWOULDBLOCK;
        Close();
    }
    if (m_fd < 0) {
        report(locked ? "［排他制御］ 他のプログラムが使用中のため\n" : "", path, " が開けません");
        AtEnd = true;
        return false;
    }

    try {
        if (m_storage.size() < m_capacity)
            m_storage.resize(m_capacity);
    } catch (const std::bad_alloc&) {
        report("", std::to_string(m_capacity / 1024), " のバッファが確保できません");
        Close();
        AtEnd = true;
        return false;
    }
    std::memset(m_storage.data(), 0, m_capacity);

    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        report("", path, " のサイズが大きすぎます");
        FileSize = 0;
        Close();
        AtEnd = true;
        return false;
    }
    FileSize = std::uint64_t(st.st_size);
    m_pipe = S_ISFIFO(st.st_mode);

    m_started = false;
    m_scan = 0;
    m_dataEnd = 0;
    AtEnd = false;
    LineCount = 0;
    LineStart = nullptr;
    LineLength = 0;
    LineEndLength = 0;
    Utf16 = false;
    BigEndian = false;
    m_readTotal = 0;
    Encoding.clear();
    NotText = false;
    return true;
}

// Moves the bytes from keepFrom to the data end to the start of the buffer
// and reads behind them; a pipe or a device without data is waited for.
CFileIn::Fill CFileIn::fill(std::size_t keepFrom)
{
    const std::size_t kept = m_dataEnd - keepFrom;
    if (kept > 0 && keepFrom > 0)
        std::memmove(m_storage.data(), m_storage.data() + keepFrom, kept);
    m_dataEnd = kept;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_storage.data() + m_dataEnd, m_capacity - m_dataEnd);
        if (n >= 0) {
            const std::size_t from = m_dataEnd;
            m_dataEnd += std::size_t(n);
            m_readTotal += std::uint64_t(n);
            if (BigEndian)
                turnAround(from);
            return Fill::Read;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            report("", m_path, " が読み込めません");
            return Fill::Failed;
        }
        const Fill waited = waitForData();
        if (waited != Fill::Read)
            return waited;
    }
}

// Swaps the bytes of each UTF-16 unit of a big-endian text read since the
// buffer ended at from. Only a unit's first byte can be left waiting for
// its second: the last byte of the buffer while an odd count has been read.
void CFileIn::turnAround(std::size_t from)
{
    const std::size_t fromOffsetOdd = std::size_t((m_readTotal - (m_dataEnd - from)) & 1);
    // A line end found out of step may have taken the waiting byte: its unit is lost.
    std::size_t i = from >= fromOffsetOdd ? from - fromOffsetOdd : 1;
    for (char* data = m_storage.data(); i + 2 <= m_dataEnd; i += 2)
        std::swap(data[i], data[i + 1]);
}

// Waits in short steps, so that a stop request ends the wait at once.
CFileIn::Fill CFileIn::waitForData()
{
    pollfd p{m_fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0)
            return Fill::Read;
        if (ready < 0 && errno != EINTR) {
            report("", m_path, " が読み込めません");
            return Fill::Failed;
        }
        m_lastCheck = std::chrono::steady_clock::now();
        if (m_stopCheck && m_stopCheck())
            return Fill::Stopped;
    }
}

bool CFileIn::stopAsked()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_stopCheck || now - m_lastCheck < std::chrono::milliseconds(100))
        return false;
    m_lastCheck = now;
    return m_stopCheck();
}

// The longest line the reading accepts, as it measures it: 32-bit arithmetic.
std::size_t CFileIn::lineLimit() const
{
    if (!m_ini)
        return std::size_t(-1) / 2;
    return std::uint32_t(m_ini->MAX_IN_SIZE) * 1024u;
}

// Finds the first line end at or after searchFrom for a line that starts at
// from: where it begins and how many bytes it has.
bool CFileIn::findLineEnd(std::size_t from, std::size_t searchFrom, std::size_t* endStart,
                          std::size_t* endLength) const
{
    const char* data = m_storage.data();
    for (std::size_t i = std::max(from, searchFrom); i < m_dataEnd; ++i) {
        const void* lf = std::memchr(data + i, '\n', m_dataEnd - i);
        if (!lf)
            return false;
        i = std::size_t(static_cast<const char*>(lf) - data);
        if (!Utf16) {
            const bool cr = i > from && data[i - 1] == '\r';
            *endStart = cr ? i - 1 : i;
            *endLength = cr ? 2 : 1;
            return true;
        }
        // 0A 00 at any alignment, as the CR LF pair has always been found.
        if (i + 2 <= m_dataEnd && data[i + 1] == 0) {
            const bool cr = i >= from + 2 && data[i - 2] == '\r' && data[i - 1] == 0;
            *endStart = cr ? i - 2 : i;
            *endLength = cr ? 4 : 2;
            return true;
        }
    }
    return false;
}

void CFileIn::deliver(std::size_t length, std::size_t endLength)
{
    LineStart = m_storage.data() + m_scan;
    LineLength = length;
    LineEndLength = endLength;
    ++LineCount;
    m_scan += length + endLength;
}

// A NUL byte marks a binary file, or UTF-16 without its byte order mark:
// reading it as 8-bit text would speak noise.
bool CFileIn::examineFirstBlock()
{
    const char* data = m_storage.data();
    if (std::memchr(data, '\0', m_dataEnd)) {
        NotText = true;
        report("", m_path, " はNULバイトを含むため、テキストとして読めません");
        return false;
    }
    const std::string sample = encodingSample();
    Encoding = sample.empty() ? CodePage::textEncodingOf(data, m_dataEnd)
                              : CodePage::textEncodingOf(sample.data(), sample.size());
    // A UTF-8 byte order mark belongs to no line: a comment marker may follow it.
    const bool utf8 = Encoding.empty() ? CodePage::isUtf8() : Encoding == "UTF-8";
    if (utf8 && m_dataEnd >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        m_scan = 3;
    return true;
}

// As much of the first 64 KB as the file gives, read again from its start;
// empty when the first block is all there is to judge on: the whole text, or
// the first block of a pipe, which cannot be read twice.
std::string CFileIn::encodingSample() const
{
    if (m_dataEnd < m_capacity)
        return {};
    std::string sample(std::max(kEncodingSample, m_dataEnd), '\0');
    std::size_t got = 0;
    while (got < sample.size()) {
        const ssize_t n = ::pread(m_fd, sample.data() + got, sample.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    if (got <= m_dataEnd)
        return {};
    sample.resize(got);
    return sample;
}

// The first read of a text: tells UTF-16 by its byte order mark, else
// examines the first block of 8-bit text.
CFileIn::Start CFileIn::startText()
{
    // A pipe that no writer has opened yet reads as ended: it is waited
    // for, as a reader that opens it blocking would, but a stop ends the wait.
    const Fill opened = m_pipe ? waitForData() : Fill::Read;
    if (opened == Fill::Failed)
        return Start::Failed;
    if (opened == Fill::Stopped)
        return Start::Ended;
    const Fill first = fill(0);
    if (first == Fill::Failed)
        return Start::Failed;
    if (first == Fill::Stopped || m_dataEnd == 0)
        return Start::Ended;
    const std::uint8_t b0 = std::uint8_t(m_storage[0]), b1 = m_dataEnd >= 2 ? std::uint8_t(m_storage[1]) : 0;
    if (m_dataEnd >= 2 && ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))) {
        Utf16 = true;
        BigEndian = b0 == 0xFE;
        if (BigEndian)
            turnAround(0);
        m_scan = 2;
        return Start::Ready;
    }
    return examineFirstBlock() ? Start::Ready : Start::Failed;
}

bool CFileIn::ReadLine()
{
    if (m_fd < 0) {
        report("", m_path, " が読み込めません");
        return false;
    }
    if (NotText)
        return false;
    m_lastCheck = std::chrono::steady_clock::now();
    if (!m_started) {
        m_started = true;
        const Start start = startText();
        if (start == Start::Failed)
            return false;
        if (start == Start::Ended) {
            AtEnd = true;
            return true;
        }
    }

    // With this many bytes and no line end, the line is surely over the
    // limit, even if a CR LF would follow.
    const std::size_t tooLong = lineLimit() + (Utf16 ? 4 : 2);
    std::size_t searched = m_scan;
    for (;;) {
        std::size_t endStart = 0, endLength = 0;
        if (findLineEnd(m_scan, searched, &endStart, &endLength)) {
            deliver(endStart - m_scan, endLength);
            return true;
        }
        const std::size_t unfinished = m_dataEnd - m_scan;
        if (unfinished >= tooLong) {
            deliver(unfinished, 0);
            return true;
        }
        // The 0A of a 0A 00 may be the last byte: search it again after the refill.
        const std::size_t rescan = unfinished > 0 ? unfinished - 1 : 0;
        if (unfinished == m_capacity) {
            const std::size_t block = std::size_t(m_ini ? m_ini->InputBlockKB : 4) * 1024;
            try {
                if (m_storage.size() < m_capacity + block)
                    m_storage.resize(m_capacity + block);
            } catch (const std::bad_alloc&) {
                report("バッファが確保できません", "", "");
                return false;
            }
            std::memset(m_storage.data() + m_capacity, 0, block);
            m_capacity += block;
        }
        if (stopAsked()) {
            AtEnd = true;
            return true;
        }
        const Fill filled = fill(m_scan);
        m_scan = 0;
        if (filled == Fill::Failed)
            return false;
        if (filled == Fill::Stopped) {
            AtEnd = true;
            return true;
        }
        searched = rescan;
        if (m_dataEnd == unfinished) {
            if (unfinished == 0) {
                AtEnd = true;
                return true;
            }
            // The last line has no line end.
            deliver(unfinished, 0);
            return true;
        }
    }
}

std::string textEncodingName(const std::string& encoding)
{
    return encoding == "CP932" ? "Shift-JIS (CP932)" : encoding;
}

std::string textEncodingMessage(const std::string& path, const std::string& encoding)
{
    return path + CodePage::fromUtf8(": " + textEncodingName(encoding) + " として読みます");
}
