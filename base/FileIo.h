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

// A user's base folder of the desktop rules: $variable when it is an
// absolute path (a relative one is to be ignored), else $HOME/underHome.
std::string userBaseFolder(const char* variable, const char* underHome);

} // namespace FileIo
