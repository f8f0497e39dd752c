// SPDX-License-Identifier: GPL-3.0-or-later
// Markup reader: every position stays inside the text, segments keep the
// text's order, and text without tags or entities comes out whole.
#include "FuzzSupport.h"

#include "speech/text/Markup.h"

#include <QString>

#include <cstdint>

namespace {

// Runs each input through both ways of building a document, parseMarkup and literalDocument, and
// puts both results through checkDocument. joined then gives the spoken text back, to compare it
// with the input. A broken rule aborts the process through FUZZ_CHECK.
void checkDocument(const QString& text, const MarkupDocument& doc)
{
    const int n = int(text.size());
    FUZZ_CHECK(!doc.states.empty());
    // Kept across segments, so the order is checked over the whole document; -1 lets the first
    // character come from position 0.
    int lastSource = -1;
    for (const MarkupSegment& s : doc.segments) {
        FUZZ_CHECK(s.state >= 0 && std::size_t(s.state) < doc.states.size());
        FUZZ_CHECK(0 <= s.sourcePos && s.sourcePos <= s.sourceEnd && s.sourceEnd <= n);
        switch (s.kind) {
        case MarkupSegment::Silence:
            FUZZ_CHECK(s.silenceMs >= 0 && s.silenceMs <= 60000);
            break;
        case MarkupSegment::Pronunciation:
            break;
        case MarkupSegment::Text:
            FUZZ_CHECK(!s.text.isEmpty());
            // One source position for each code unit; the loop below indexes both by k and relies
            // on it.
            FUZZ_CHECK(s.source.size() == std::size_t(s.text.size()));
            for (std::size_t k = 0; k < s.source.size(); ++k) {
                const int at = s.source[k];
                // With the bounds checked above, this also keeps text[at] inside the input.
                FUZZ_CHECK(at >= s.sourcePos && at < s.sourceEnd);
                // An entity beyond the BMP gives two code units from one source.
                FUZZ_CHECK(at > lastSource || (at == lastSource && text[at] == u'&'));
                lastSource = at;
                // A character is its source, or an entity written there.
                FUZZ_CHECK(text[at] == s.text[qsizetype(k)] || text[at] == u'&');
            }
            break;
        }
    }
    for (const MarkupState& state : doc.states) {
        FUZZ_CHECK(state.volume >= 0 && state.volume <= 100);
        FUZZ_CHECK(state.rate >= -10 && state.rate <= 10);
        FUZZ_CHECK(state.pitch >= -10 && state.pitch <= 10);
    }
}

QString joined(const MarkupDocument& doc)
{
    QString all;
    for (const MarkupSegment& s : doc.segments)
        if (s.kind == MarkupSegment::Text)
            all += s.text;
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Finds no voice for any request, so the harness needs none installed.
    const VoiceResolver noVoices = [](const QString&, const QString&) { return SpTokenPtr(); };

    const MarkupDocument doc = parseMarkup(text, MarkupState(), noVoices);
    checkDocument(text, doc);
    // Tags or entities would change the text, so equality is asked only without them.
    if (!text.contains(u'<') && !text.contains(u'&'))
        FUZZ_CHECK(joined(doc) == text);

    const MarkupDocument literal = literalDocument(text, MarkupState());
    checkDocument(text, literal);
    // Literal text must come back unchanged for every input, brackets and ampersands included.
    FUZZ_CHECK(joined(literal) == text);
    return 0;
}
