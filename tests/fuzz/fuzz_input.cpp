// SPDX-License-Identifier: GPL-3.0-or-later
// Input reader: the lines it gives, each followed by its line end, are the
// file again, byte for byte (but for a byte order mark, which belongs to no
// line), and no line holds a line end.
#include "FuzzSupport.h"

#include "base/CodePage.h"
#include "reading/File.h"
#include "settings/Ini.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The length of the line end at `at`; 0 when none is there. A line ends at
// LF (0A 00 in UTF-16, at any alignment), with a CR directly before it
// belonging to the line end.
std::size_t lineEndAt(const std::uint8_t* data, std::size_t size, std::size_t at, bool utf16)
{
    const auto has = [&](const char* bytes, std::size_t n) {
        return at + n <= size && std::memcmp(data + at, bytes, n) == 0;
    };
    if (utf16)
        return has("\r\0\n\0", 4) ? 4 : has("\n\0", 2) ? 2 : 0;
    return has("\r\n", 2) ? 2 : has("\n", 1) ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMsg* msg = quietMsg();
    CIni ini(msg);
    ini.MAX_IN_SIZE = 1; // so that inputs of a few KB reach the cut of an over-long line
    const std::string& path = scratchPath("input.txt");
    writeScratch(path, data, size);

    CFileIn in(&ini, msg);
    FUZZ_CHECK(in.Open(path));
    // A big-endian text's lines come turned around: they are held against the
    // text with each unit's bytes swapped (an odd last byte as it stands).
    std::vector<std::uint8_t> turned;
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        turned.assign(data, data + size);
        for (std::size_t i = 0; i + 2 <= size; i += 2)
            std::swap(turned[i], turned[i + 1]);
        data = turned.data();
    }
    std::size_t at = 0;
    bool first = true;
    while (in.ReadLine() && !in.AtEnd) {
        if (first && in.Utf16)
            at = 2; // the byte order mark
        else if (first && (in.Encoding.empty() ? CodePage::isUtf8() : in.Encoding == "UTF-8") && size >= 3 &&
                 std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
            at = 3; // UTF-8's byte order mark
        first = false;
        FUZZ_CHECK(at + in.LineLength <= size);
        FUZZ_CHECK(in.LineLength == 0 || std::memcmp(in.LineStart, data + at, in.LineLength) == 0);
        for (std::size_t i = 0; i < in.LineLength; ++i)
            FUZZ_CHECK(lineEndAt(data, at + in.LineLength, at + i, in.Utf16) == 0);
        at += in.LineLength;
        // The reader's own count of the line end is the one the text holds.
        const std::size_t end = lineEndAt(data, size, at, in.Utf16);
        FUZZ_CHECK(end == in.LineEndLength);
        if (end == 0 && at != size) {
            // Only a line over the limit is cut; the reading stops there.
            FUZZ_CHECK(in.LineLength > std::size_t(ini.MAX_IN_SIZE) * 1024);
            return 0;
        }
        at += end;
    }
    // 8-bit text with a NUL byte in its first block is no text: refused before its first line.
    const bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const std::size_t block = std::min<std::size_t>(size, std::size_t(ini.InputBlockKB) * 1024);
    FUZZ_CHECK(in.NotText == (!utf16 && block > 0 && std::memchr(data, 0, block) != nullptr));
    if (in.NotText) {
        FUZZ_CHECK(first);
        return 0;
    }
    FUZZ_CHECK(in.AtEnd);
    const bool utf8Mark = size == 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
    FUZZ_CHECK(at == size || (size == 2 && in.Utf16) || utf8Mark);
    return 0;
}
