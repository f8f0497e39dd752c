// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's spans of other contexts than plain text: spelling, digits
// one by one, addresses of the net and mail, fractions, times, currencies
// and dates.
#include "speech/text/japanese/Reader.h"

#include "speech/text/Numbers.h"
#include "speech/text/japanese/Characters.h"
#include "speech/text/japanese/Japanese.h"
#include "speech/text/japanese/LatinWords.h"
#include "speech/text/japanese/NumberWords.h"

#include <QRegularExpression>

namespace Japanese {
namespace {

// Gives the name of a sign inside an address, or null when there is none. The table is searched
// before the general marks, so its names win there. address() also uses the null to tell where a
// run of other text goes on.
const char16_t* addressSignName(QChar c)
{
    static const std::pair<char16_t, const char16_t*> kSigns[] = {
        {u'.', u"ドット"},       {u'@', u"アット"},   {u'/', u"スラッシュ"}, {u':', u"コロン"},
        {u'&', u"アンド"},       {u'#', u"シャープ"}, {u'-', u"ハイフン"},   {u'_', u"アンダースコア"},
        {u'?', u"クエスチョン"}, {u'=', u"イコール"}, {u'~', u"チルダ"},     {u'%', u"パーセント"},
        {u'+', u"プラス"},
    };
    for (const auto& [sign, name] : kSigns) {
        if (sign == c)
            return name;
    }
    const Mark* m = markOf(c);
    return m ? m->name : nullptr;
}

// The groups of the pattern that caught something, in order, or an empty list when the text does
// not match. Groups left out are dropped, so the size tells how much was written: 10:30 gives two
// entries, 10:30:15 three.
std::vector<std::string> numbersIn(const QString& text, const QRegularExpression& pattern)
{
    std::vector<std::string> out;
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return out;
    for (int g = 1; g <= m.lastCapturedIndex(); ++g) {
        if (m.capturedLength(g) > 0)
            out.push_back(m.captured(g).toStdString());
    }
    return out;
}

} // namespace

// Context spans that are not read plainly.
void Reader::readSpan(const ReadingSpan& span)
{
    // A copy for the patterns to match against. The offsets passed along with it stay positions in
    // m_text, because the words are recorded against the whole text.
    const QString text = m_text.mid(span.begin, span.end - span.begin);
    // Spelling goes before the context: a span that asks for both is spelled.
    if (span.spell) {
        spell(span.begin, span.end);
        return;
    }
    switch (span.context) {
    case ReadingContext::Digit:
    case ReadingContext::Phone:
        digitByDigit(span.begin, span.end, span.context == ReadingContext::Phone);
        return;
    case ReadingContext::Url:
    case ReadingContext::Email:
        address(span.begin, span.end);
        return;
    // From here on, the handlers return false before adding any word when the text does not fit
    // their context. The span then falls through to readPlain at the end, so it is neither lost
    // nor read twice.
    case ReadingContext::Fraction:
        if (fraction(text, span.begin, span.end))
            return;
        break;
    case ReadingContext::Time:
        if (time(text, span.begin, span.end))
            return;
        break;
    case ReadingContext::Currency:
        if (currency(text, span.begin, span.end))
            return;
        break;
    case ReadingContext::DateMdy:
    case ReadingContext::DateDmy:
    case ReadingContext::DateYmd:
    case ReadingContext::DateYm:
    case ReadingContext::DateMy:
    case ReadingContext::DateDm:
    case ReadingContext::DateMd:
    case ReadingContext::DateYear:
        if (date(text, span.context, span.begin, span.end))
            return;
        break;
    default:
        break;
    }
    readPlain(span.begin, span.end);
}

// Says the characters one at a time. Kana are letters for Qt too, so they are tested before the
// general letter branch. A character that fits no branch adds no word.
void Reader::spell(int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        const QChar c = m_text[i];
        if (isAsciiLetter(c))
            word(letterName(c), i, i + 1);
        else if (isAsciiDigit(c))
            word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
        else if (isHiragana(c) || isKatakana(c))
            word(katakanaOf(QStringView(m_text).mid(i, 1)), i, i + 1);
        else if (c.isLetter() || c.isSurrogate()) {
            // letterReading reports through units how many UTF-16 units it used. For a surrogate
            // pair that is 2: i moves on by one here and by one in the loop header, so the second
            // half is not read again.
            int units = 1;
            word(letterReading(i, &units, {}), i, i + units);
            i += units - 1;
        } else if (const Mark* m = markOf(c))
            word(QString::fromUtf16(m->name), i, i + 1);
    }
}

// Digits are said one by one and the text between them is read plainly. With phone set, a hyphen
// becomes ノ, while a bracket adds no word and only sets m_blank.
void Reader::digitByDigit(int begin, int end, bool phone)
{
    int i = begin;
    while (i < end) {
        const QChar c = m_text[i];
        if (isAsciiDigit(c)) {
            word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
            ++i;
        } else if (phone && (c == u'-' || c == u'(' || c == u')')) {
            if (c == u'-')
                word(QStringLiteral("ノ"), i, i + 1);
            m_blank = true;
            ++i;
        } else {
            // The character at i is no digit, so j moves at least one place and the outer loop
            // always gets on.
            int j = i;
            while (j < end && !isAsciiDigit(m_text[j]))
                ++j;
            readPlain(i, j);
            i = j;
        }
    }
}

// Plain text whose e-mail addresses and URLs are each read as one
// address (file names are Latin runs, read by their parts): their dots are no full stops and their words
// no sentences.
void Reader::readPlainWithAddresses(int begin, int end)
{
    static const QRegularExpression pattern(QStringLiteral(
        "(?<![A-Za-z0-9._%+\\-@/])(?:"
        "[A-Za-z][A-Za-z0-9+.\\-]*://[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"
        "|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+"
        "|(?:www\\.)?(?:[A-Za-z0-9\\-]+\\.)+"
        "(?:com|net|org|jp|info|biz|io|edu|gov|uk|de|fr|cn|kr|tw|us|tv)"
        "(?![A-Za-z0-9])(?:/[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]*)?"
        "|www\\.[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+(?:/[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]*)?"
        ")"));
    // Most text has none: the search runs only where one may be.
    const QStringView range = QStringView(m_text).mid(begin, end - begin);
    if (!range.contains(u'@') && !range.contains(u'.')) {
        readPlain(begin, end);
        return;
    }
    int from = begin;
    // Cutting the text at end stops a match from running past the range. Nothing is cut at the
    // front: begin is passed as an offset, so the captured positions are positions in m_text and
    // the lookbehind still sees the character before begin.
    QRegularExpressionMatchIterator it = pattern.globalMatch(m_text.left(end), begin);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        int stop = int(m.capturedEnd());
        // A full stop or a bracket after an address belongs to the sentence.
        while (stop > start && QStringView(u".,:;!?)'\"").contains(m_text[stop - 1]))
            --stop;
        // What is too short after trimming is skipped without moving from, so it is read as part
        // of the next plain stretch.
        if (stop - start < 4)
            continue;
        // The range is empty when an address stands right at from, as with one at the very
        // beginning.
        readPlain(from, start);
        address(start, stop);
        m_blank = true;
        from = stop;
    }
    readPlain(from, end);
}

// Parts of addresses said as a word rather than letter by letter.
QStringList Reader::addressPart(const QString& part) const
{
    // The lexicon is asked first, so an entry there overrides both the table and the letter names
    // below.
    if (const QString said = lexiconReading(part); !said.isEmpty())
        return {said};
    static const std::pair<const char*, const char16_t*> kParts[] = {
        {"com", u"コム"},    {"org", u"オルグ"},  {"net", u"ネット"},
        {"co", u"シーオー"}, {"ne", u"エヌイー"}, {"or", u"オーアール"},
        {"ac", u"エーシー"}, {"go", u"ジーオー"}, {"html", u"エイチティーエムエル"},
    };
    const QString lower = part.toLower();
    for (const auto& [latin, kana] : kParts) {
        if (lower == QLatin1String(latin))
            return {QString::fromUtf16(kana)};
    }
    if (lower == u"www" || lower == u"http" || lower == u"https" || lower == u"ftp" || lower == u"jp")
        return letterNames(part);
    return latinReading(part);
}

// Splits the address into runs of letters, single digits and single signs. Thus co.jp is シーオー, ドット
// and the letter names of jp, and mp3 is read as mp and then the digit 3.
void Reader::address(int begin, int end)
{
    int i = begin;
    while (i < end) {
        const QChar c = m_text[i];
        if (isAsciiLetter(c)) {
            int j = i;
            while (j < end && isAsciiLetter(m_text[j]))
                ++j;
            words(addressPart(m_text.mid(i, j - i)), i, j);
            i = j;
        } else if (isAsciiDigit(c)) {
            word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
            ++i;
        } else if (const char16_t* name = addressSignName(c)) {
            word(QString::fromUtf16(name), i, i + 1);
            ++i;
        } else {
            // The character at i has already failed all three tests, so the run starts with it and
            // has at least one character.
            int j = i + 1;
            while (j < end && !addressSignName(m_text[j]) && !isAsciiLetter(m_text[j]) &&
                   !isAsciiDigit(m_text[j]))
                ++j;
            readPlain(i, j);
            i = j;
        }
    }
}

bool Reader::fraction(const QString& text, int begin, int end)
{
    // The whole number needs a blank after it: 1 3/4 is 1, ト and the fraction 3/4, while 13/4 has
    // 13 as its numerator.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(?:(\\d+)\\s+)?(\\d+)\\s*/\\s*(\\d+)\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    QStringList parts;
    if (m.capturedLength(1) > 0)
        parts << Numbers::japaneseCardinal(m.captured(1).toStdString()) << QStringLiteral("ト");
    const QStringList fraction =
        Numbers::japaneseFraction(m.captured(2).toStdString(), m.captured(3).toStdString());
    // An empty list means that no fraction could be made of the two numbers. The whole number is
    // still only in parts, so nothing has been said yet.
    if (fraction.isEmpty())
        return false;
    words(parts << fraction, begin, end);
    return true;
}

bool Reader::time(const QString& text, int begin, int end)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{2})(?:\\s*:\\s*(\\d{2}))?\\s*$"));
    const std::vector<std::string> n = numbersIn(text, pattern);
    // The size is tested first because a failed match leaves n empty. 24:00 passes as a time;
    // 25:00 and 10:75 are left to plain reading.
    if (n.size() < 2 || Numbers::smallValue(n[0]) > 24 || Numbers::smallValue(n[1]) > 59)
        return false;
    words(Numbers::japaneseTime(n[0], n[1], n.size() > 2 ? n[2] : std::string()), begin, end);
    return true;
}

bool Reader::currency(const QString& text, int begin, int end)
{
    // Built once, from the table of currencies, so a sign added there is recognised here too. The
    // signs are escaped because they stand inside a character class.
    static const QRegularExpression pattern = [] {
        int count = 0;
        const NumberWords::Currency* currencies = NumberWords::currencies(&count);
        QString signs;
        for (int i = 0; i < count; ++i)
            signs += QChar(currencies[i].sign);
        return QRegularExpression(QStringLiteral("^\\s*([") + QRegularExpression::escape(signs) +
                                  QStringLiteral("])\\s*([\\d,]+)(?:\\.(\\d+))?\\s*$"));
    }();
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    QString digits = m.captured(2);
    digits.remove(u',');
    // The sign is written first but said last: $1,234.50 becomes the cardinal of 1234, テン, the
    // digits 5 and 0 one by one, then the currency.
    QStringList parts = Numbers::japaneseCardinal(digits.toStdString());
    if (m.capturedLength(3) > 0)
        parts << QStringLiteral("テン") << Numbers::japaneseDigits(m.captured(3).toStdString());
    // The result is used without a null test, which relies on currencyOf knowing each sign that
    // currencies() lists.
    parts << QString::fromUtf16(NumberWords::currencyOf(m.captured(1).front())->name);
    words(parts, begin, end);
    return true;
}

bool Reader::date(const QString& text, ReadingContext context, int begin, int end)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d+)(?:\\s*[/.\\-]\\s*(\\d+))?(?:\\s*[/.\\-]\\s*(\\d+))?\\s*$"));
    const std::vector<std::string> n = numbersIn(text, pattern);
    std::string year, month, day;
    // The pattern only collects one to three numbers; the context decides which of them is the
    // year, the month or the day.
    const bool ok = Numbers::splitDate(n, context, &year, &month, &day);
    // A missing month or day counts as 1 for the range check alone; japaneseDate still gets the
    // empty string. A month of 13 fails, and the span is then read plainly.
    const int m = month.empty() ? 1 : Numbers::smallValue(month);
    const int d = day.empty() ? 1 : Numbers::smallValue(day);
    if (!ok || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // Japanese says a date from the year down, whatever order it is written in.
    words(Numbers::japaneseDate(year, month, day), begin, end);
    return true;
}

} // namespace Japanese
