// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Variant forms of kanji that names and older texts use (髙, 﨑, 𠮷, 濵, 櫻, 邊...)
// and the glyph selectors after a kanji: the analyser knows the common forms.
namespace KanjiVariants {

// The common form of a variant kanji, or 0 when `c` is none: 髙 -> 高.
// Compatibility ideographs and Kangxi radicals give the ideograph they stand for.
char32_t commonForm(char32_t c);

// False for every BMP character commonForm() leaves as it is, at the cost of
// one table look-up: most text has no variant at all.
bool mayHaveCommonForm(char16_t c);

// Selectors that only choose a glyph for the kanji before them: the
// ideographic variation selectors and the standardized ones.
constexpr bool isVariationSelector(char32_t c)
{
    return (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0xFE00 && c <= 0xFE0F);
}

} // namespace KanjiVariants
