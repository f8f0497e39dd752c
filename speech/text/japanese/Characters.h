// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Kinds of characters the Japanese reader tells apart, and the text as it
// is given to MeCab: one character for one, so positions stay.
namespace Japanese {

// What normalized() leaves where a character is gone: MeCab never sees it.
constexpr char16_t kNothing = u'\u200B';

inline bool isHiragana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x3096;
}
inline bool isKatakana(QChar c)
{
    return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c == u'ー';
}
inline bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
inline bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
inline bool isKanji(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// True when s is not empty and every character passes `test`.
inline bool all(QStringView s, bool (*test)(QChar))
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!test(c))
            return false;
    }
    return true;
}

// Hiragana to katakana; anything that is not kana is dropped, so no kanji
// and no foreign letter reaches the engine. ゝ ヽ repeat the kana before
// them, ゞ ヾ voiced; with none before, they are dropped too.
QString katakanaOf(QStringView s);

// The voiced form of a kana (か が, ハ バ), or the kana itself where it has none.
QChar voicedKana(QChar c);

// Full-width letters, digits and signs as ASCII, the ideographic space as a
// blank, half-width katakana as full-width (a voiced mark joins the kana
// before it and leaves kNothing), variant kanji as their common forms.
QString normalized(const QString& text);

} // namespace Japanese
