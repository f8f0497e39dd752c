// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/OutputFile.h"

#include "speech/sound/WavWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputFile openOutputFile(const std::string& path, bool readToo)
{
    OutputFile file;
    // Most of what is no file is seen without opening it: opening a device may do something.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        file.result = S_ISDIR(st.st_mode) ? OutputFile::Result::Folder : OutputFile::Result::NotRegular;
        return file;
    }
    // Non-blocking, so that a pipe put in the file's place since cannot hold the open.
    const int flags = (readToo ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    file.created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        file.error = errno;
        // A folder, or a pipe nobody reads, that took the file's place since.
        file.result = errno == EISDIR  ? OutputFile::Result::Folder
                      : errno == ENXIO ? OutputFile::Result::NotRegular
                                       : OutputFile::Result::Failed;
        return file;
    }
    file.fd = fd;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        discardOutputFile(path, &file);
        file.result = S_ISDIR(st.st_mode) ? OutputFile::Result::Folder : OutputFile::Result::NotRegular;
        return file;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.result = OutputFile::Result::Opened;
    return file;
}

void discardOutputFile(const std::string& path, OutputFile* file)
{
    if (file->fd >= 0)
        ::close(file->fd);
    if (file->created)
        ::unlink(path.c_str());
    file->fd = -1;
    file->created = false;
}

HRESULT OutputFile::code() const
{
    switch (result) {
    case Result::Opened:
        return S_OK;
    case Result::Folder:
        return E_PATH_IS_FOLDER;
    case Result::NotRegular:
        return E_NOT_REGULAR_FILE;
    case Result::Failed:
        break;
    }
    return fileResultForErrno(error);
}
