// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/dictionary/FliteLibrary.h"

// Builds the one shared mutex on first use, thread-safely.
std::mutex& fliteLibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}
