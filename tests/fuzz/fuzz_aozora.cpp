// SPDX-License-Identifier: GPL-3.0-or-later
// Aozora Bunko's signs on their own: any line resolves to a text of its own
// length, whole characters only, with readings that are katakana of words inside it.
#include "FuzzSupport.h"

#include "speech/text/japanese/Aozora.h"
#include "speech/text/japanese/Characters.h"

#include <QString>

#include <cstdint>

namespace {

bool wholeCharacters(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate()) {
            if (i + 1 >= s.size() || !s[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (s[i].isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const int n = int(text.size());

    const Japanese::Aozora::Resolved r = Japanese::Aozora::resolve(text);
    FUZZ_CHECK(r.text.size() == text.size());
    FUZZ_CHECK(wholeCharacters(r.text));
    int last = 0;
    for (const Japanese::Aozora::Given& g : r.given) {
        FUZZ_CHECK(last <= g.begin && g.begin < g.end && g.end <= n);
        FUZZ_CHECK(Japanese::all(g.reading, Japanese::isKatakana));
        last = g.end;
    }
    // What the resolver uses on ruby, on any text.
    const QString kana = Japanese::Aozora::pronounced(text);
    FUZZ_CHECK(kana.isEmpty() || Japanese::all(kana, Japanese::isKatakana));
    return 0;
}
