// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <string>

// A file a reading is about to write, opened without waiting and without
// changing what it holds: a new name is created, a regular file is opened as
// it is. A folder, a pipe or a device is refused: opening a pipe for writing
// waits for a reader, and none of them keeps what is written into it.
struct OutputFile {
    enum class Result { Opened, Folder, NotRegular, Failed };
    Result result = Result::Failed;
    int fd = -1;
    bool created = false; // the name was new: a failure afterwards removes it
    int error = 0;        // the errno of a failed open

    bool opened() const { return result == Result::Opened; }
    // E_PATH_IS_FOLDER, E_NOT_REGULAR_FILE or the code of the errno; S_OK when opened.
    HRESULT code() const;
};

// readToo opens for reading and writing (the compressed types read back what
// they wrote); the descriptor is blocking again once opened.
OutputFile openOutputFile(const std::string& path, bool readToo = false);
// Closes the descriptor and removes the file when it was created.
void discardOutputFile(const std::string& path, OutputFile* file);
