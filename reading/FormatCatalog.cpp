// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/FormatCatalog.h"

#include "base/SpError.h"
#include "speech/platform/SpVoice.h"

namespace FormatCatalog {

const std::vector<Entry>& entries()
{
    // Built on the first call and kept, so references to the table stay valid for later callers.
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
        const char* steps[9] = {"8", "11", "12", "16", "22", "24", "32", "44", "48"};
        // The nesting order makes types run on without gaps: v below 2 is 8-bit, even v is mono.
        // For s = 4 and v = 2 the label is "22kHz 16 Bit Mono", at position 18, with type 4 + 16 +
        // 2 = 22.
        for (int s = 0; s < 9; ++s)
            for (int v = 0; v < 4; ++v)
                t.push_back(
                    {QStringLiteral("%1kHz %2 Bit %3")
                         .arg(QLatin1String(steps[s]), v < 2 ? QStringLiteral("8") : QStringLiteral("16"),
                              v % 2 == 0 ? QStringLiteral("Mono") : QStringLiteral("Stereo")),
                     SAFT8kHz8BitMono + s * 4 + v});
        return t;
    }();
    return table;
}

int positionOfType(int type)
{
    const auto& e = entries();
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].type == type)
            return int(i);
    return 0;
}

int typeOfLabel(const QString& text)
{
    for (const Entry& e : entries())
        if (e.label.compare(text, Qt::CaseInsensitive) == 0)
            return e.type;
    // No entry has type 0, so the result cannot be mistaken for a match.
    return 0;
}

int currentType(SpVoice* voice)
{
    SpStreamPtr stream;
    SP_CHECK(voice->get_AudioOutputStream(&stream));
    SpAudioFormatPtr format;
    SP_CHECK(stream->get_Format(&format));
    int type = 0;
    SP_CHECK(format->get_Type(&type));
    return type;
}

void setType(SpVoice* voice, int type)
{
    SpStreamPtr stream;
    SP_CHECK(voice->get_AudioOutputStream(&stream));
    SpAudioFormatPtr format;
    SP_CHECK(stream->get_Format(&format));
    format->put_Type(type);
    // Fetched again after the type change: this pointer goes back to the voice.
    SP_CHECK(voice->get_AudioOutputStream(&stream));
    voice->putref_AudioOutputStream(stream);
}

} // namespace FormatCatalog
