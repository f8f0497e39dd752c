// SPDX-License-Identifier: GPL-3.0-or-later
// Japanese front end: in every reading context, what it gives the engine
// holds no kanji or hiragana, and every word points into the text.
#include "FuzzSupport.h"

#include "speech/dictionary/CmuDictionary.h"
#include "speech/text/japanese/EnglishKatakana.h"
#include "speech/text/japanese/Japanese.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace {

bool unread(char32_t c)
{
    return (c >= 0x3041 && c <= 0x309F)       // hiragana
           || (c >= 0x3400 && c <= 0x4DBF)    // kanji, extension A
           || (c >= 0x4E00 && c <= 0x9FFF)    // kanji
           || (c >= 0xF900 && c <= 0xFAFF)    // compatibility kanji
           || (c >= 0x20000 && c <= 0x3134F); // kanji, extensions B and later
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // English loan words are read with the dictionary, as in the program.
    EnglishKatakana::useDictionary(cmuDictionary());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the context and the flags (Aozora Bunko's signs
    // read as such or not), the rest is the text.
    const int contexts = int(ReadingContext::Address) + 1;
    const auto context = ReadingContext(data[0] % contexts);
    const bool spell = data[0] & 0x40;
    const bool punctuation = data[0] & 0x80;
    const bool aozora = data[0] & 0x20;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int n = int(text.size());
    if (n == 0)
        return 0;

    const std::vector<SpokenWord> words =
        Japanese::read(text, {ReadingSpan{0, n, context, spell}}, punctuation, nullptr, aozora);
    for (const SpokenWord& w : words) {
        FUZZ_CHECK(0 <= w.begin && w.begin <= w.end && w.end <= n);
        for (char32_t c : w.text.toUcs4())
            FUZZ_CHECK(!unread(c));
    }
    return 0;
}
