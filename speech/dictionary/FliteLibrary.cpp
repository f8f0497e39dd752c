#include "speech/dictionary/FliteLibrary.h"

std::mutex& fliteLibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}
