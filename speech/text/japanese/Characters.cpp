// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/Characters.h"

#include "speech/text/japanese/KanjiVariants.h"

namespace Japanese {
namespace {

// Half-width katakana U+FF66..U+FF9D as full-width.
constexpr char16_t kHalfWidthKana[] = u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌ"
                                      u"ネノハヒフヘホマミムメモヤユヨラリルレロワン";

// A variant kanji at i as its common form and a glyph selector as nothing;
// a zero-width space fills what a pair of UTF-16 units leaves over.
void commonKanjiForm(QString& out, qsizetype i)
{
    const bool pair = out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate();
    const char32_t c = pair ? QChar::surrogateToUcs4(out[i], out[i + 1]) : out[i].unicode();
    const int units = pair ? 2 : 1;
    // A selector only picks a glyph, so each of its units is blanked rather than removed and later
    // positions stay put.
    if (KanjiVariants::isVariationSelector(c)) {
        for (int k = 0; k < units; ++k)
            out[i + k] = QChar(kNothing);
        return;
    }
    const char32_t common = KanjiVariants::commonForm(c);
    if (common == 0)
        return;
    // A common form that needs two units fits only where the variant had two; a one-unit variant
    // stays as it is, because writing a pair would shift all later text.
    if (QChar::requiresSurrogates(common)) {
        if (pair) {
            out[i] = QChar(QChar::highSurrogate(common));
            out[i + 1] = QChar(QChar::lowSurrogate(common));
        }
        return;
    }
    out[i] = QChar(char16_t(common));
    if (pair)
        out[i + 1] = QChar(kNothing);
}

// A half-width voiced or semi-voiced mark at i joins the kana before it.
void joinVoicedMark(QString& out, qsizetype i)
{
    QChar& c = out[i];
    const char16_t u = c.unicode();
    // The voiced forms follow their plain kana in the code table.
    const char16_t base = out[i - 1].unicode();
    // Plain and voiced kana alternate from カ to チ, so even offsets are plain: キ is カ + 2 and ギ is
    // カ + 3. Small ッ breaks that step, hence the fresh count from ツ. The ハ row runs in threes: ハ,
    // バ, パ.
    const bool voiced = u == 0xFF9E && ((base >= u'カ' && base <= u'チ' && (base - u'カ') % 2 == 0) ||
                                        (base >= u'ツ' && base <= u'ト' && (base - u'ツ') % 2 == 0) ||
                                        (base >= u'ハ' && base <= u'ホ' && (base - u'ハ') % 3 == 0));
    const bool semi = u == 0xFF9F && base >= u'ハ' && base <= u'ホ' && (base - u'ハ') % 3 == 0;
    if (voiced || semi) {
        out[i - 1] = QChar(char16_t(base + (semi ? 2 : 1)));
        c = QChar(kNothing);
    } else if (u == 0xFF9E && base == u'ウ') {
        // ヴ does not directly follow ウ in the code table, so adding one would give the wrong kana.
        out[i - 1] = QChar(u'ヴ');
        c = QChar(kNothing);
    }
}

} // namespace

QString katakanaOf(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (isHiragana(c))
            out += QChar(char16_t(c.unicode() + 0x60));
        else if (isKatakana(c))
            out += c;
        else if ((c == u'ゝ' || c == u'ヽ') && !out.isEmpty())
            out += out.back();
        else if ((c == u'ゞ' || c == u'ヾ') && !out.isEmpty())
            out += voicedKana(out.back());
    }
    return out;
}

QChar voicedKana(QChar c)
{
    // The voiced kana follows its plain one in the code table.
    const QChar next(char16_t(c.unicode() + 1));
    return next.decomposition() == QString(c) + QChar(0x3099) ? next : c;
}

// One pass from left to right: by the time a half-width mark is reached, the kana before it is
// already full-width, so ｶﾞ becomes カ, then ガ and kNothing.
QString normalized(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        QChar& c = out[i];
        const char16_t u = c.unicode();
        if (u >= 0x2E80 && (KanjiVariants::mayHaveCommonForm(u) || (u >= 0xD800 && u < 0xDC00))) {
            commonKanjiForm(out, i);
            // c refers into out, so this sees the result: a pair still there is stepped over
            // whole.
            if (c.isHighSurrogate())
                ++i;
        } else if (u >= 0xFF66 && u <= 0xFF9D) {
            c = QChar(kHalfWidthKana[u - 0xFF66]);
        } else if ((u == 0xFF9E || u == 0xFF9F) && i > 0) {
            joinVoicedMark(out, i);
        } else if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = u' ';
        else if (u == 0x2212 || u == 0x2010 || u == 0x2011)
            c = u'-';
    }
    return out;
}

} // namespace Japanese
