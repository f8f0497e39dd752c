// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace FileIo {

// Writes all of data to a file descriptor, going on after interrupted and
// short writes; false on the first failure (errno tells which).
bool writeAll(int fd, const std::string& data);

// The identity of a file as it stands: a rename over it or a change shows.
struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp stampFrom(const struct stat& st);
// A missing file gives the empty stamp.
Stamp stampOf(const std::string& path);

// What reading a whole file came to.
enum class ReadStatus {
    Ok,
    Missing,    // nothing of that name
    Folder,     // a folder stands there
    NotRegular, // a pipe, a device or a socket stands there
    TooLarge,   // more bytes than the reader takes
    Failed,     // the system refused to open or read it: see error
};
struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    bool opened = false; // a failure came after the file was open
    int error = 0;       // errno of a failure
    mode_t mode = 0;     // the file type of what stands there
    // The file as it was read, or as the path stood when it was not read, so
    // a caller that keeps it sees a change and nothing else.
    Stamp stamp;
};

// Reads a whole regular file of at most maxBytes into *data. It never waits:
// the file is opened without blocking (a pipe in its place would hold an
// ordinary open until a writer came) and anything but a regular file is
// refused unread.
ReadResult readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string* data);

// What is wrong with a file that was not read, to follow its name in a
// message ("is a folder, not a file"); empty for Ok.
std::string problemOf(const ReadResult& result, std::uint64_t maxBytes);

// A user's base folder of the desktop rules: $variable when it is an
// absolute path (a relative one is to be ignored), else $HOME/underHome.
std::string userBaseFolder(const char* variable, const char* underHome);

} // namespace FileIo
