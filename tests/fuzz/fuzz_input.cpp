// Input reader: the lines it gives, each followed by its line end, are the
// file again, byte for byte, and no line holds a line end.
#include "FuzzSupport.h"

#include "base/CodePage.h"
#include "engine/File.h"
#include "settings/Ini.h"

#include <cstdint>
#include <cstring>

namespace {

// The length of the line end at `at` by the reader's rule; 0 when none is there.
std::size_t lineEndAt(const std::uint8_t* data, std::size_t size, std::size_t at, bool utf16)
{
    const auto has = [&](const char* bytes, std::size_t n) {
        return at + n <= size && std::memcmp(data + at, bytes, n) == 0;
    };
    if (utf16)
        return has("\r\0\n\0", 4) ? 4 : 0;
    return has("\r\n", 2) ? 2 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = [] {
        CodePage::initFromLocale();
        return true;
    }();
    (void)started;
    static SilentPresenter presenter;
    CMsg msg(&presenter);
    CIni ini(&msg);
    const std::string& path = scratchPath("input.txt");
    writeScratch(path, data, size);

    CFileIn in(&ini, &msg);
    FUZZ_CHECK(in.Open(path));
    std::size_t at = 0;
    bool first = true;
    while (in.ReadLine() && !in.AtEnd) {
        if (first && in.Utf16)
            at = 2; // the byte order mark
        first = false;
        FUZZ_CHECK(at + in.LineLength <= size);
        FUZZ_CHECK(in.LineLength == 0 || std::memcmp(in.LineStart, data + at, in.LineLength) == 0);
        for (std::size_t i = 0; i < in.LineLength; ++i)
            FUZZ_CHECK(lineEndAt(data, at + in.LineLength, at + i, in.Utf16) == 0);
        at += in.LineLength;
        const std::size_t end = lineEndAt(data, size, at, in.Utf16);
        FUZZ_CHECK(end > 0 || at == size);
        at += end;
    }
    FUZZ_CHECK(in.AtEnd);
    FUZZ_CHECK(at == size || (size == 2 && in.Utf16));
    return 0;
}
