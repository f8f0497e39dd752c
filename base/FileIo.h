#pragma once

#include <string>

namespace FileIo {

// Writes all of data to a file descriptor, going on after interrupted and
// short writes; false on the first failure (errno tells which).
bool writeAll(int fd, const std::string& data);

} // namespace FileIo
