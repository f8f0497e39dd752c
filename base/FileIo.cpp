// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace FileIo {

// Reads whole files, writes whole buffers and takes file stamps through POSIX calls. A read opens
// the path first and then judges the open descriptor, so the stamp, the type check and the bytes
// all belong to one file even if the path is renamed meanwhile. Its result goes to problemOf,
// which words a refusal and needs the same maxBytes to name the right limit. A stamp kept from a
// read can be compared with a fresh stampOf to notice a change.
bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

Stamp stampFrom(const struct stat& st)
{
    Stamp s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // Seconds and nanoseconds merge into one integer: 2 s and 5 ns give 2000000005. Two changes
    // within one second still differ where the file system records times that finely.
    s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

Stamp stampOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? stampFrom(st) : Stamp();
}

ReadResult readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string* data)
{
    data->clear();
    ReadResult r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        // Saved before the stat below, which may overwrite errno.
        r.error = errno;
        // A socket cannot be opened at all; it is still what stands there.
        if (::stat(path.c_str(), &st) == 0) {
            r.stamp = stampFrom(st);
            r.mode = st.st_mode & S_IFMT;
        }
        // ENOENT is tested first. Opening a socket fails with another error, so only the mode from
        // stat tells it from an ordinary refusal.
        r.status = r.error == ENOENT    ? ReadStatus::Missing
                   : r.mode == S_IFSOCK ? ReadStatus::NotRegular
                                        : ReadStatus::Failed;
        return r;
    }
    r.opened = true;
    if (::fstat(fd, &st) != 0) {
        // The status keeps its default, Failed; opened is already true, which tells this from a
        // refused open.
        r.error = errno;
        ::close(fd);
        return r;
    }
    r.stamp = stampFrom(st);
    r.mode = st.st_mode & S_IFMT;
    if (!S_ISREG(st.st_mode)) {
        r.status = S_ISDIR(st.st_mode) ? ReadStatus::Folder : ReadStatus::NotRegular;
        ::close(fd);
        return r;
    }
    // A file of exactly maxBytes passes; a larger one is refused before any byte is read.
    if (std::uint64_t(st.st_size) > maxBytes) {
        r.status = ReadStatus::TooLarge;
        ::close(fd);
        return r;
    }
    data->reserve(std::size_t(st.st_size));
    r.status = ReadStatus::Ok;
    char buffer[65536];
    // Reads to the end of the file instead of trusting st_size, which is only a hint for the
    // reserve.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.status = ReadStatus::Failed;
            r.error = errno;
            break;
        }
        if (n == 0)
            break;
        // It may have grown since it was measured.
        if (data->size() + std::size_t(n) > maxBytes) {
            r.status = ReadStatus::TooLarge;
            break;
        }
        data->append(buffer, std::size_t(n));
    }
    ::close(fd);
    // A read that broke off midway leaves no partial content with the caller.
    if (r.status != ReadStatus::Ok)
        data->clear();
    return r;
}

namespace {

// Uses the largest unit that divides the number exactly, so no limit is rounded: 67108864 gives
// "64 MB", 2048 gives "2 KB", 1536 stays "1536 bytes".
std::string sizeText(std::uint64_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string problemOf(const ReadResult& result, std::uint64_t maxBytes)
{
    switch (result.status) {
    case ReadStatus::Ok:
        return {};
    case ReadStatus::Missing:
        return "does not exist";
    case ReadStatus::Folder:
        return "is a folder, not a file";
    case ReadStatus::NotRegular:
        return result.mode == S_IFIFO                             ? "is a named pipe, not a file"
               : result.mode == S_IFSOCK                          ? "is a socket, not a file"
               : result.mode == S_IFCHR || result.mode == S_IFBLK ? "is a device, not a file"
                                                                  : "is not a regular file";
    case ReadStatus::TooLarge:
        return "is larger than " + sizeText(maxBytes) + ", the most it may hold";
    case ReadStatus::Failed:
        break;
    }
    return std::string("cannot be read: ") + std::strerror(result.error);
}

std::string userBaseFolder(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    // An unset, empty or relative value falls through to HOME. The path is only put together, not
    // checked or created.
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + underHome;
}

} // namespace FileIo
