// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's marks and signs, and the characters MeCab has no word for:
// kana, iteration marks, kanji by KANJIDIC, letters of other scripts.
#include "speech/text/japanese/Reader.h"

#include "speech/text/Numbers.h"
#include "speech/text/japanese/Characters.h"
#include "speech/text/japanese/Kanjidic.h"
#include "speech/text/japanese/LatinWords.h"

#include <algorithm>

namespace Japanese {
namespace {

// Katakana written small for Ainu (ㇰ ㇱ ...) as the ordinary ones; nullptr for any other.
const char16_t* smallKatakana(char32_t c)
{
    static constexpr const char16_t* kSmall[] = {u"ク", u"シ", u"ス", u"ト", u"ヌ", u"ハ", u"ヒ", u"フ",
                                                 u"ヘ", u"ホ", u"ム", u"ラ", u"リ", u"ル", u"レ", u"ロ"};
    if (c >= 0x31F0 && c <= 0x31FF)
        return kSmall[c - 0x31F0];
    return c == U'ゟ' ? u"ヨリ" : c == U'ヿ' ? u"コト" : nullptr;
}

// One character's reading in the dictionary, for a character MeCab has no word for.
QString singleReading(char32_t c)
{
    return c < 0x10000 ? Mecab::katakanaReading(QChar(char16_t(c))) : QString();
}

} // namespace

// A punctuation mark: a pause for the engine, its name when asked for.
void Reader::mark(const Mark& m, int pos)
{
    // A dot inside a word of Latin letters and digits ("Node.js", "e.g.") is no full stop.
    if (m.c == u'.' && pos > 0 && pos + 1 < m_text.size() && isAsciiLetter(m_text[pos + 1]) &&
        (isAsciiLetter(m_text[pos - 1]) || isAsciiDigit(m_text[pos - 1]))) {
        if (m_names)
            word(QString::fromUtf16(m.name), pos, pos + 1);
        m_blank = true;
        return;
    }
    if (m_names)
        word(QString::fromUtf16(m.name), pos, pos + 1);
    const char16_t* pause = m.kind == Pause      ? u","
                            : m.kind == Period   ? u"."
                            : m.kind == Question ? u"?"
                            : m.kind == Exclaim  ? u"!"
                                                 : nullptr;
    if (pause && !m_words.empty()) {
        SpokenWord& last = m_words.back();
        if (!last.sentenceEnd && !last.text.endsWith(u',')) {
            last.text += QString::fromUtf16(pause);
            last.end = std::max(last.end, pos + 1);
        }
        last.sentenceEnd = last.sentenceEnd || m.kind != Pause;
    } else if (!m_names && m.kind == Said) {
        word(QString::fromUtf16(m.name), pos, pos + 1);
    }
    m_blank = true;
}

void Reader::readSymbols(int begin, int end)
{
    bool foreign = false; // within a run of letters named once
    for (int i = begin; i < end; ++i) {
        const QChar c = m_text[i];
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            m_blank = true;
        } else if (const Mark* m = markOf(c)) {
            mark(*m, i);
        } else if (isHiragana(c) || isKatakana(c)) {
            word(katakanaOf(QStringView(m_text).mid(i, 1)), i, i + 1, true);
        } else if (isAsciiLetter(c)) {
            word(letterName(c), i, i + 1);
        } else if (isAsciiDigit(c)) {
            word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
        } else if (c.isLetter() || c.isSurrogate()) {
            int units = 1;
            const bool inForeignRun = foreign;
            const QString r = letterReading(i, &units, {}, &foreign);
            if (!foreign || !inForeignRun)
                word(r, i, i + units);
            else
                m_words.back().end = i + units;
            i += units - 1;
            continue;
        }
        foreign = false;
        // Signs without a name have no reading: better unsaid than named as a "letter".
    }
}

QString Reader::readingOf(const Node& n)
{
    if (!n.pron.isEmpty() && all(n.pron, isKatakana))
        return n.pron;
    QString out;
    bool foreign = false; // within a run of letters named once
    for (int i = n.begin; i < n.end;) {
        int units = 1;
        bool unread = false;
        const QString r = letterReading(i, &units, out, &unread);
        if (!unread || !foreign)
            out += r;
        foreign = unread;
        i += units;
    }
    return out;
}

// The code point at pos and how many UTF-16 units it takes.
char32_t Reader::codePointAt(int pos, int* units) const
{
    *units = 1;
    const QChar c = m_text[pos];
    if (c.isHighSurrogate() && pos + 1 < m_text.size() && m_text[pos + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, m_text[pos + 1]);
    }
    return c.unicode();
}

// The code points next to [begin, end), past what normalized() left empty; 0 at the ends.
char32_t Reader::codePointBefore(int begin) const
{
    int i = begin - 1;
    while (i >= 0 && m_text[i] == kNothing)
        --i;
    if (i < 0)
        return 0;
    if (m_text[i].isLowSurrogate() && i > 0 && m_text[i - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(m_text[i - 1], m_text[i]);
    return m_text[i].unicode();
}

char32_t Reader::codePointAfter(int end) const
{
    int i = end;
    while (i < m_text.size() && m_text[i] == kNothing)
        ++i;
    int units = 1;
    return i < m_text.size() ? codePointAt(i, &units) : 0;
}

// The letter at pos read on its own, for text MeCab has no word for;
// `before` is what is said just before it (an iteration mark repeats it).
// A letter is never left unsaid: one with no reading at all is a モジ
// (`unread` tells so).
QString Reader::letterReading(int pos, int* units, const QString& before, bool* unread)
{
    if (unread)
        *unread = false;
    const char32_t c = codePointAt(pos, units);
    if (c == kNothing)
        return {};
    if (c < 0x10000 && (isHiragana(QChar(char16_t(c))) || isKatakana(QChar(char16_t(c)))))
        return katakanaOf(QStringView(m_text).mid(pos, 1));
    if (c == U'ゝ' || c == U'ヽ' || c == U'ゞ' || c == U'ヾ')
        return iterationMark(c, before);
    if (c == U'々') {
        int previousUnits = 1;
        const char32_t kanji = codePointBefore(pos);
        const int at = pos - (QChar::requiresSurrogates(kanji) ? 2 : 1);
        return isKanji(kanji) && at >= 0 && codePointAt(at, &previousUnits) == kanji
                   ? letterReading(at, &previousUnits, before)
                   : QString();
    }
    if (isKanji(c)) {
        QString r = singleReading(c);
        if (r.isEmpty())
            r = kanjidicReading(c, pos, pos + *units);
        return r.isEmpty() ? QStringLiteral("カンジ") : r;
    }
    if (const char16_t* kana = smallKatakana(c))
        return QString::fromUtf16(kana);
    if (!QChar::isLetter(c) || (c < 0x80 && !isAsciiLetter(QChar(char16_t(c)))))
        return {};
    if (c < 0x80)
        return letterName(QChar(char16_t(c)));
    const QString r = singleReading(c);
    if (!r.isEmpty())
        return r;
    if (unread)
        *unread = true;
    return QStringLiteral("モジ");
}

// ゝ ヽ repeat the kana said before them, ゞ ヾ voiced.
QString Reader::iterationMark(char32_t c, const QString& before) const
{
    const QString& said = before.isEmpty() && !m_words.empty() ? m_words.back().text : before;
    const auto last = std::find_if(said.rbegin(), said.rend(), isKatakana);
    if (last == said.rend())
        return {};
    const bool voiced = c == U'ゞ' || c == U'ヾ';
    return QString(voiced ? voicedKana(*last) : *last);
}

// A kanji the dictionary does not know, by KANJIDIC: its on'yomi within
// a run of kanji, its kun'yomi alone or before kana (檸檬 ネイモー, 鑿を ノミヲ).
QString Reader::kanjidicReading(char32_t c, int begin, int end) const
{
    const Kanjidic& table = Kanjidic::shared();
    const bool compound = isKanji(codePointBefore(begin)) || isKanji(codePointAfter(end));
    const QString first = compound ? table.on(c) : table.kun(c);
    return first.isEmpty() ? (compound ? table.kun(c) : table.on(c)) : first;
}

} // namespace Japanese
