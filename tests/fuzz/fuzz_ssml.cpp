// SPDX-License-Identifier: GPL-3.0-or-later
// SSML from speech-dispatcher into Orvel markup: never fails, cuts at every
// mark, writes markup whose states stay in range, and writes about as much as
// it reads, however deep the elements nest and however many marks cut them.
#include "FuzzSupport.h"

#include "speech/text/Markup.h"
#include "speechd/Ssml.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString ssml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<SsmlPart> parts = ssmlToParts(ssml);
    FUZZ_CHECK(!parts.empty());
    FUZZ_CHECK(parts.back().mark.isEmpty());
    qsizetype written = 0;
    for (const SsmlPart& part : parts) {
        written += part.markup.size();
        const MarkupDocument doc = parseMarkup(part.markup, MarkupState());
        for (const MarkupState& state : doc.states) {
            FUZZ_CHECK(state.volume >= 0 && state.volume <= 100);
            FUZZ_CHECK(state.rate >= -10 && state.rate <= 10);
            FUZZ_CHECK(state.pitch >= -10 && state.pitch <= 10);
        }
    }
    // A mark and one character cost at most the closing and reopening of the
    // few tags of a reading state: a hundred-odd characters for eight read.
    FUZZ_CHECK(written <= 32 * ssml.size() + 256);
    if (!ssml.contains(u'<'))
        FUZZ_CHECK(parts.size() == 1 && parts.front().markup == ssml);
    return 0;
}
