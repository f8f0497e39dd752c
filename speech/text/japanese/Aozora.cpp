// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/Aozora.h"

#include "speech/text/japanese/Characters.h"
#include "speech/text/japanese/Mecab.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include <iconv.h>

namespace Japanese::Aozora {
namespace {

constexpr QChar kGone = QChar(kNothing);

bool isKanjiAt(const QString& s, int i)
{
    const QChar c = s[i];
    if (c == u'々' || c == u'〆' || c == u'ヶ' || c == u'〇')
        return true;
    if (c.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate())
        return isKanji(QChar::surrogateToUcs4(s[i - 1], c));
    return isKanji(c.unicode());
}

bool isKana(QChar c)
{
    return isHiragana(c) || isKatakana(c) || c == u'ゝ' || c == u'ゞ' || c == u'ヽ' || c == u'ヾ';
}

// The position before i that holds something, past what is gone; -1 at the start.
int before(const QString& s, int i)
{
    --i;
    while (i >= 0 && s[i] == kGone)
        --i;
    return i;
}

void erase(QString& s, int begin, int end)
{
    for (int i = begin; i < end; ++i)
        s[i] = kGone;
}

// Writes the code points at pos as far as [pos, end) holds them; the rest is gone.
void place(QString& s, int pos, int end, const QString& what)
{
    int k = 0;
    for (; k < what.size() && pos + k < end; ++k)
        s[pos + k] = what[k];
    // Half a pair of units would be noise: the pair goes whole or not at all.
    if (k > 0 && s[pos + k - 1].isHighSurrogate())
        --k;
    erase(s, pos + k, end);
}

// JIS X 0213 plane-row-cell as Unicode, through glibc's EUC-JISX0213.
QString jisX0213(int plane, int row, int cell)
{
    if (plane < 1 || plane > 2 || row < 1 || row > 94 || cell < 1 || cell > 94)
        return {};
    char in[3];
    std::size_t inLength = 0;
    if (plane == 2)
        in[inLength++] = char(0x8F);
    in[inLength++] = char(0xA0 + row);
    in[inLength++] = char(0xA0 + cell);
    thread_local const iconv_t converter = iconv_open("UTF-8", "EUC-JISX0213");
    if (converter == iconv_t(-1))
        return {};
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    if (iconv(converter, &inPtr, &inLength, &outPtr, &outLeft) == std::size_t(-1))
        return {};
    return QString::fromUtf8(out, qsizetype(outPtr - out));
}

// What a note of the form ※［＃…］ stands for: its character, or 文字
// (said モジ) when it names none.
QString noteCharacter(QStringView body)
{
    static const QRegularExpression unicode(QStringLiteral("U\\+([0-9A-Fa-f]{4,6})"));
    static const QRegularExpression jis(QStringLiteral("第[34]水準([12])-(\\d{1,2})-(\\d{1,2})"));
    static const QRegularExpression described(QStringLiteral("^「([^」]*)」(?:、|$)"));
    QRegularExpressionMatch m = unicode.match(body);
    if (m.hasMatch()) {
        const char32_t c = char32_t(m.captured(1).toUInt(nullptr, 16));
        if (c > 0x20 && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000))
            return QString::fromUcs4(&c, 1);
    }
    m = jis.match(body);
    if (m.hasMatch()) {
        const QString c = jisX0213(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!c.isEmpty())
            return c;
    }
    m = described.match(body);
    if (m.hasMatch()) {
        const QString d = m.captured(1);
        if ((d.size() == 1 && isKanjiAt(d, 0)) ||
            (d.size() == 2 && d[0].isHighSurrogate() && isKanjiAt(d, 1)))
            return d;
    }
    return QStringLiteral("文字");
}

// Every ［＃…］ is silent; one after ※ is the character it names.
void notes(QString& s)
{
    for (int open = int(s.indexOf(u"［＃")); open >= 0; open = int(s.indexOf(u"［＃", open + 1))) {
        int depth = 0, close = -1;
        for (int i = open; i < s.size() && close < 0; ++i) {
            if (s[i] == u'［')
                ++depth;
            else if (s[i] == u'］' && --depth == 0)
                close = i;
        }
        if (close < 0)
            return;
        const int mark = before(s, open);
        if (mark >= 0 && s[mark] == u'※') {
            const QString c = noteCharacter(QStringView(s).mid(open + 2, close - open - 2));
            place(s, mark, close + 1, c);
        } else {
            erase(s, open, close + 1);
        }
        open = close;
    }
}

// Ruby: ｜親文字《るび》, or 漢字《かんじ》 for the run of kanji before 《.
void ruby(QString& s, std::vector<Given>& given)
{
    int lastClose = -1;
    for (int open = int(s.indexOf(u'《')); open >= 0; open = int(s.indexOf(u'《', open + 1))) {
        const int close = int(s.indexOf(u'》', open + 1));
        if (close < 0)
            return;
        int bar = int(s.lastIndexOf(u'｜', open));
        if (bar <= lastClose)
            bar = -1;
        int begin = bar >= 0 ? bar + 1 : open;
        if (bar < 0) {
            for (int i = before(s, open); i > lastClose && isKanjiAt(s, i); i = before(s, i)) {
                if (s[i].isLowSurrogate())
                    --i; // the pair goes whole
                begin = i;
            }
        }
        int end = before(s, open) + 1;
        while (begin < end && s[begin] == kGone)
            ++begin;
        QString text = s.mid(open + 1, close - open - 1);
        text.remove(kGone);
        if (begin >= end) {
            // At the start of a block its word went before, in a pron tag, which wins.
            if (before(s, open) < 0 && isKanaReading(text))
                erase(s, open, close + 1);
            open = close;
            continue; // else nothing it belongs to: read as written
        }
        if (bar >= 0)
            s[bar] = kGone;
        if (isKanaReading(text)) {
            // Only repeat marks, with no kana to repeat, read nothing: the word is read as if bare.
            if (QString reading = pronounced(text); !reading.isEmpty())
                given.push_back(Given{begin, end, std::move(reading)});
            erase(s, open, close + 1);
        } else {
            // A gloss, not a reading: said after the word it explains.
            s[open] = u' ';
            s[close] = kGone;
        }
        lastClose = close;
        open = close;
    }
}

// ／＼ repeats the unit before it, ／″＼ repeats it voiced.
void repeatMarks(QString& s)
{
    static const QRegularExpression mark(QStringLiteral("／[″゛]?＼"));
    for (auto it = mark.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int at = int(m.capturedStart()), end = int(m.capturedEnd());
        const int last = before(s, at);
        if (last < 0)
            continue;
        if (isKanjiAt(s, last)) {
            // 益／＼ is 益々, which the dictionary knows.
            place(s, at, end, QStringLiteral("々"));
            continue;
        }
        if (!isKana(s[last]))
            continue;
        const int first = before(s, last);
        QString unit(s[last]);
        if (first >= 0 && (isKana(s[first]) || isKanjiAt(s, first)) && !s[first].isSurrogate())
            unit.prepend(s[first]);
        if (m.capturedLength() == 3 && isKana(unit[0]))
            unit[0] = voicedKana(unit[0]);
        place(s, at, end, unit);
    }
}

int morae(QStringView kana)
{
    return int(std::count_if(kana.begin(), kana.end(), [](QChar c) {
        return !QStringView(u"ゃゅょぁぃぅぇぉャュョァィゥェォ").contains(c);
    }));
}

// Whether kana read the run of kanji as the dictionary reads it, or, where
// it does not know the run, have about as many morae as the run has kanji.
bool readsAs(const QString& s, int begin, int end, const QString& kana)
{
    const QString run = s.mid(begin, end - begin);
    QString known;
    for (const Mecab::Node& n : Mecab::analyse(run, 0, int(run.size()), kGone)) {
        if (n.pron.isEmpty() || !all(n.pron, isKatakana)) {
            const int kanji = int(run.size() - run.count(kGone));
            return morae(kana) >= kanji && morae(kana) <= 4 * kanji;
        }
        known += n.pron;
    }
    return known == kana;
}

// 漢字（かんじ）: brackets of kana right after kanji that read them are a
// reading, said once in place of the dictionary's.
void bracketReadings(QString& s, std::vector<Given>& given)
{
    static const QRegularExpression bracket(QStringLiteral("[（(]([ぁ-ゖァ-ヺー]+)[）)]"));
    for (auto it = bracket.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int open = int(m.capturedStart());
        int begin = open;
        for (int i = open - 1; i >= 0 && isKanjiAt(s, i) && s[i] != u'〇'; --i) {
            if (s[i].isLowSurrogate())
                --i;
            begin = i;
        }
        if (begin == open)
            continue;
        const bool taken = std::any_of(given.begin(), given.end(), [begin, open](const Given& g) {
            return g.begin < open && begin < g.end;
        });
        const QString reading = pronounced(m.captured(1));
        if (taken || !readsAs(s, begin, open, reading))
            continue;
        given.push_back(Given{begin, open, reading});
        erase(s, open, int(m.capturedEnd()));
    }
}

bool isORow(QChar c)
{
    return QStringView(u"オコゴソゾトドノホボポモヨョロヲォ").contains(c);
}

bool isURow(QChar c)
{
    return QStringView(u"ウクグスズツヅヌフブプムユュルゥヴ").contains(c);
}

} // namespace

bool isKanaReading(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!isKana(c))
            return false;
    }
    return true;
}

QString pronounced(QStringView kana)
{
    QString out = katakanaOf(kana);
    for (qsizetype i = 1; i < out.size(); ++i) {
        const QChar b = out[i - 1];
        if ((out[i] == u'ウ' && (isORow(b) || isURow(b))) || (out[i] == u'オ' && isORow(b)))
            out[i] = u'ー';
    }
    return out;
}

Resolved resolve(const QString& text)
{
    Resolved r;
    r.text = text;
    // Nothing to do in the many lines that hold none of the signs.
    static const QRegularExpression signs(QStringLiteral("[《［／（(]"));
    if (!text.contains(signs))
        return r;
    notes(r.text);
    ruby(r.text, r.given);
    bracketReadings(r.text, r.given);
    std::sort(r.given.begin(), r.given.end(),
              [](const Given& a, const Given& b) { return a.begin < b.begin; });
    repeatMarks(r.text);
    return r;
}

} // namespace Japanese::Aozora
