/*
 * Reads a text file line by line through one growing buffer, for text with single-byte line ends
 * as well as for UTF-16 little endian marked by FF FE. Open takes a shared lock and resets the
 * reading state; ReadLine then finds the next CR LF, refilling or enlarging the buffer when the
 * line is not complete yet. A line is handed out as a pointer and a length into that buffer, so it
 * holds only until the next ReadLine or Open. Failures are reported through the message object and
 * returned as false, while the end of the text is a true result with AtEnd set.
 */
#include "engine/File.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "settings/Ini.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::size_t npos = std::size_t(-1);
}

CFile::CFile(CIni* ini, CMsg* msg) : m_msg(msg), m_ini(ini) {}

CFile::~CFile()
{
    Close();
}

// The base class opens nothing and just reports success; CFileIn does the real work.
bool CFile::Open(const std::string&)
{
    return true;
}

// May be called repeatedly: the descriptor becomes -1, which ReadLine also takes as "not open".
void CFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the shared lock too
    m_fd = -1;
}

// The fixed texts are converted from UTF-8, while the bytes in the middle, such as a path, are
// inserted unchanged. Without a message object the report is dropped.
void CFile::report(const std::string& utf8Prefix, const std::string& bytes, const std::string& utf8Suffix)
{
    if (m_msg)
        m_msg->Report(MSG_ERROR, CodePage::fromUtf8(utf8Prefix) + bytes + CodePage::fromUtf8(utf8Suffix));
}

CFileIn::CFileIn(CIni* ini, CMsg* msg) : CFile(ini, msg) {}

CFileIn::~CFileIn() = default;

bool CFileIn::Open(const std::string& path)
{
    // The block size is also the step by which ReadLine enlarges the buffer; without settings it
    // is 4 * 1024 = 4096 bytes.
    const std::size_t block = std::size_t(m_ini ? m_ini->InputBlockKB : 4) * 1024;
    m_path = path;
    m_capacity = block;
    Close();

    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Others may read the text while we do, but not write it.
    bool locked = false;
    if (m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        // errno has to be read before Close, whose system call may overwrite it. Close then sets
        // m_fd to -1, so a refused lock takes the same failure path as a failed open.
        locked = errno == EWOULDBLOCK;
        Close();
    }
    if (m_fd < 0) {
        report(locked ? "［排他制御］ 他のプログラムが使用中のため\n" : "", path, " が開けません");
        AtEnd = true;
        return false;
    }

    try {
        // The storage never shrinks and is reused by the next file, while m_capacity starts again
        // at one block.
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

    m_started = false;
    m_scan = 0;
    m_dataEnd = 0;
    AtEnd = false;
    LineCount = 0;
    LineStart = nullptr;
    LineLength = 0;
    Utf16 = false;
    return true;
}

// Moves the bytes from keepFrom to the data end to the start of the buffer
// and reads behind them. False after a reported failure.
bool CFileIn::fill(std::size_t keepFrom)
{
    // Offsets into the buffer are stale after this call: the byte at keepFrom is now at 0, so the
    // caller must reset m_scan. A read of 0 bytes leaves m_dataEnd at the kept count, by which
    // ReadLine recognises the end of the file.
    const std::size_t kept = m_dataEnd - keepFrom;
    if (kept > 0 && keepFrom > 0)
        std::memmove(m_storage.data(), m_storage.data() + keepFrom, kept);
    m_dataEnd = kept;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_storage.data() + m_dataEnd, m_capacity - m_dataEnd);
        // A read interrupted by a signal has transferred nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            report("", m_path, " が読み込めません");
            return false;
        }
        m_dataEnd += std::size_t(n);
        return true;
    }
}

// The offset of the first line end at or after searchFrom for a line that
// starts at from, or npos.
std::size_t CFileIn::findLineEnd(std::size_t from, std::size_t searchFrom) const
{
    const char* data = m_storage.data();
    if (Utf16) {
        // The four bytes 0D 00 0A 00, at any alignment.
        for (std::size_t i = std::max(from, searchFrom); i + 4 <= m_dataEnd; ++i) {
            const void* cr = std::memchr(data + i, '\r', m_dataEnd - i);
            if (!cr)
                return npos;
            i = std::size_t(static_cast<const char*>(cr) - data);
            // memchr may stop at a CR within the last three bytes, so the bound is checked again
            // before looking behind it.
            if (i + 4 <= m_dataEnd && data[i + 1] == 0 && data[i + 2] == '\n' && data[i + 3] == 0)
                return i;
        }
        return npos;
    }
    // A LF ends a line only right after a CR.
    for (std::size_t i = std::max(from, searchFrom); i < m_dataEnd; ++i) {
        const void* lf = std::memchr(data + i, '\n', m_dataEnd - i);
        if (!lf)
            return npos;
        i = std::size_t(static_cast<const char*>(lf) - data);
        // Requiring i > from keeps data[i - 1] inside the line and the buffer. In "ab\r\ncd" the
        // LF is at 3, so 2 is returned: the line's length without its CR. A LF without a CR
        // remains part of the line.
        if (i > from && data[i - 1] == '\r')
            return i - 1;
    }
    return npos;
}

// After a true result the caller must look at AtEnd first: when it is set, no line was delivered
// and LineStart, LineLength and LineCount are unchanged. The last line comes with AtEnd still
// false; the following call sets it.
bool CFileIn::ReadLine()
{
    if (m_fd < 0) {
        report("", m_path, " が読み込めません");
        return false;
    }
    if (!m_started) {
        m_started = true;
        if (!fill(0))
            return false;
        if (m_dataEnd == 0) {
            AtEnd = true;
            return true;
        }
        if (m_dataEnd >= 2 && std::uint8_t(m_storage[0]) == 0xFF && std::uint8_t(m_storage[1]) == 0xFE) {
            Utf16 = true;
            // Skips the byte order mark, so it does not become part of the first line.
            m_scan = 2;
        }
    }

    const std::size_t endLength = Utf16 ? 4 : 2;
    std::size_t searched = m_scan;
    for (;;) {
        const std::size_t end = findLineEnd(m_scan, searched);
        if (end != npos) {
            LineStart = m_storage.data() + m_scan;
            LineLength = end - m_scan;
            ++LineCount;
            m_scan = end + endLength;
            return true;
        }
        // A line end may start in the last bytes: search them again after the refill.
        const std::size_t unfinished = m_dataEnd - m_scan;
        // Counted from the line's start, since the refill moves that to offset 0. With 10
        // unfinished UTF-16 bytes the search resumes at 7, with single-byte text at 9.
        const std::size_t rescan = unfinished >= endLength - 1 ? unfinished - (endLength - 1) : 0;
        // The line fills the whole buffer. Without more room, read would be asked for 0 bytes and
        // its result would look like the end of the file.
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
        if (!fill(m_scan))
            return false;
        m_scan = 0;
        searched = rescan;
        // The refill brought nothing new, so the file has ended: either nothing is left, or the
        // remaining bytes form a final line.
        if (m_dataEnd == unfinished) {
            if (unfinished == 0) {
                AtEnd = true;
                return true;
            }
            // The last line has no line end.
            LineStart = m_storage.data();
            LineLength = unfinished;
            ++LineCount;
            m_scan = unfinished;
            return true;
        }
    }
}
