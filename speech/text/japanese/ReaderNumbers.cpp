// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's numbers: digits and kanji numerals with their counters and
// units, currencies, 何 with a counter, ranges, block numbers and weekdays.
#include "speech/text/japanese/Reader.h"

#include "speech/text/Numbers.h"
#include "speech/text/japanese/Characters.h"
#include "speech/text/japanese/NumberWords.h"

#include <utility>

namespace Japanese {

bool Reader::isNumeric(const Node& n) const
{
    const QStringView s = surface(n);
    if (all(s, isAsciiDigit))
        return true;
    return n.pos2 == "数" && all(s, Numbers::isKanjiNumeral);
}

// Reads the number that starts at node k with what belongs to it; returns the last node used.
std::size_t Reader::readNumber(const Nodes& nodes, std::size_t k)
{
    if (std::size_t last = 0; readFormatted(nodes, k, &last))
        return last;
    const NumberRun run = numberRun(nodes, k);
    std::size_t j = run.next;
    const int begin = nodes[k].begin;
    int end = nodes[j - 1].end;
    if (m_number.minus) {
        word(QStringLiteral("マイナス"), begin - 1, begin);
        m_number.minus = false;
    }
    const QString currency = std::exchange(m_number.currency, QString());
    const std::string digits = Numbers::fromKanji(run.written);
    if (digits.empty()) {
        readNumeralsApart(nodes, k, j);
        words(currency.isEmpty() ? QStringList() : QStringList{currency}, begin, end);
        return j - 1;
    }
    const CounterAfter counter = counterAfter(nodes, j, end, run, digits, !currency.isEmpty());
    const bool leadingZero = digits.size() > 1 && digits[0] == '0';
    // Digits with a leading zero are said one by one, with no counter unless decimals follow.
    const bool counted = counter.node < nodes.size() && (!run.decimals.isEmpty() || !leadingZero);
    QStringList parts;
    if (!run.decimals.isEmpty())
        parts = Numbers::japaneseDecimal(digits, run.decimals.toStdString(),
                                         counted ? counter.text : QStringView());
    else if (counted)
        parts = Numbers::japaneseWithCounter(digits, counter.text, m_number.lastCounter == u"月");
    else
        parts = leadingZero ? Numbers::japaneseDigits(digits) : Numbers::japaneseCardinal(digits);
    m_number.lastCounter = counted ? counter.text.toString() : QString();
    if (counted) {
        end += counter.gap + counter.length;
        j = counter.node + 1;
    }
    if (!currency.isEmpty()) {
        parts << currency;
        m_number.lastCounter = currency;
    }
    words(parts, begin, end);
    return j - 1;
}

// Times, dates, phone numbers and the like, when they end where a word of MeCab ends.
bool Reader::readFormatted(const Nodes& nodes, std::size_t k, std::size_t* last)
{
    if (m_number.minus || !m_number.currency.isEmpty() || !all(surface(nodes[k]), isAsciiDigit))
        return false;
    const Numbers::Formatted f = Numbers::japaneseFormatted(m_text, nodes[k].begin);
    *last = nodeEndingAt(nodes, k, nodes[k].begin + f.length, true);
    if (f.length == 0 || *last >= nodes.size())
        return false;
    words(f.words, nodes[k].begin, nodes[*last].end);
    m_number.lastCounter = QString(); // none of these takes a counter after it
    return true;
}

// The digits and numerals from node k on, with thousands commas and decimals.
Reader::NumberRun Reader::numberRun(const Nodes& nodes, std::size_t k) const
{
    const std::size_t count = nodes.size();
    NumberRun run;
    std::size_t j = k;
    while (j < count && (j == k || !nodes[j].blankBefore)) {
        const QStringView s = surface(nodes[j]);
        if (isNumeric(nodes[j])) {
            run.written += s;
            run.lastAscii = all(s, isAsciiDigit);
            ++j;
        } else if (s == u"," && run.lastAscii && j + 1 < count && !nodes[j + 1].blankBefore &&
                   surface(nodes[j + 1]).size() == 3 && all(surface(nodes[j + 1]), isAsciiDigit)) {
            run.written += s;
            ++j;
        } else {
            break;
        }
    }
    if (j + 1 < count && run.lastAscii && surface(nodes[j]) == u"." && !nodes[j].blankBefore &&
        !nodes[j + 1].blankBefore && all(surface(nodes[j + 1]), isAsciiDigit)) {
        run.decimals = surface(nodes[j + 1]).toString();
        j += 2;
    }
    run.next = j;
    return run;
}

// Not one number after all ("一二三四" as a list is still read as written).
void Reader::readNumeralsApart(const Nodes& nodes, std::size_t k, std::size_t end)
{
    for (std::size_t i = k; i < end; ++i) {
        const QStringView s = surface(nodes[i]);
        if (all(s, isAsciiDigit))
            words(Numbers::japaneseCardinal(s.toUtf8().toStdString()), nodes[i].begin, nodes[i].end);
        else
            word(readingOf(nodes[i]), nodes[i].begin, nodes[i].end);
    }
}

// A counter or unit after the number that ends at `end`, ending where a word
// of MeCab ends; a unit in Latin letters may stand one blank away (5 km).
Reader::CounterAfter Reader::counterAfter(const Nodes& nodes, std::size_t j, int end, const NumberRun& run,
                                          const std::string& digits, bool afterCurrency) const
{
    CounterAfter c;
    c.length = Numbers::japaneseCounterLength(QStringView(m_text).mid(end, 8));
    if (c.length == 0 && run.lastAscii && end + 1 < m_text.size() && m_text[end] == u' ' &&
        isAsciiLetter(m_text[end + 1])) {
        c.gap = 1;
        c.length = Numbers::japaneseCounterLength(QStringView(m_text).mid(end + 1, 8));
    }
    c.text = QStringView(m_text).mid(end + c.gap, c.length);
    c.node = c.length > 0 && !afterCurrency ? nodeEndingAt(nodes, j, end + c.gap + c.length, c.gap > 0)
                                            : nodes.size();
    // A lone A is an ampere only where a current is plain: 1.5A, 30A.
    if (c.text == u"A" && run.decimals.isEmpty() &&
        (Numbers::smallValue(digits) < 10 || Numbers::smallValue(digits) % 5 != 0))
        c.node = nodes.size();
    return c;
}

// MeCab keeps runs of signs together ("%~", "%、", "~$"); next to a number
// each sign goes alone, so that 10%～20% has its unit, its range and its sign.
Reader::Nodes Reader::signsApart(Nodes nodes) const
{
    const auto isSign = [](QChar c) {
        return markOf(c) || NumberWords::currencyOf(c) || c == u'℃' || c == u'°';
    };
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (nodes[k].end - nodes[k].begin < 2 || !all(surface(nodes[k]), isSign) ||
            !((k > 0 && isNumeric(nodes[k - 1])) || (k + 1 < nodes.size() && isNumeric(nodes[k + 1]))))
            continue;
        const Node n = nodes[k];
        Nodes pieces;
        for (int i = n.begin; i < n.end; ++i) {
            Node piece = n;
            piece.begin = i;
            piece.end = i + 1;
            piece.blankBefore = i == n.begin && n.blankBefore;
            pieces.push_back(piece);
        }
        nodes.erase(nodes.begin() + std::ptrdiff_t(k));
        nodes.insert(nodes.begin() + std::ptrdiff_t(k), pieces.begin(), pieces.end());
        k += pieces.size() - 1;
    }
    return nodes;
}

// The node from `from` on that ends at `pos` with no blank before it
// (`blankFirst`: the first may have one); nodes.size() when none does.
std::size_t Reader::nodeEndingAt(const Nodes& nodes, std::size_t from, int pos, bool blankFirst) const
{
    for (std::size_t m = from; m < nodes.size() && nodes[m].begin < pos; ++m) {
        if (nodes[m].blankBefore && (m > from || !blankFirst))
            break;
        if (nodes[m].end == pos)
            return m;
    }
    return nodes.size();
}

// ～, 〜 or a dash between two numbers or times is カラ: 5〜10人, 10時～12時, 5-10.
bool Reader::isRange(const Nodes& nodes, std::size_t k) const
{
    const QStringView s = surface(nodes[k]);
    const bool dash = s == u"-" || s == u"–";
    if (!(dash || s == u"~" || s == u"〜") || k == 0 || k + 1 >= nodes.size())
        return false;
    // The number after may have its currency sign first: $5～$10.
    const bool sign = k + 2 < nodes.size() && surface(nodes[k + 1]).size() == 1 &&
                      NumberWords::currencyOf(surface(nodes[k + 1]).front()) && isNumeric(nodes[k + 2]);
    if (!isNumeric(nodes[k + 1]) && !sign)
        return false;
    const Node& before = nodes[k - 1];
    const bool counted =
        !m_number.lastCounter.isEmpty() && !m_words.empty() && m_words.back().end == nodes[k].begin;
    if (!dash)
        return isNumeric(before) || counted;
    // A dash also joins phone numbers and addresses, and is a minus: only a rising pair is a range.
    if (nodes[k].blankBefore || nodes[k + 1].blankBefore)
        return false;
    if (counted)
        return true;
    const QStringView a = surface(before), b = surface(nodes[k + 1]);
    return all(a, isAsciiDigit) && all(b, isAsciiDigit) && a.size() <= 9 && b.size() <= 9 &&
           Numbers::smallValue(a.toString().toStdString()) < Numbers::smallValue(b.toString().toStdString());
}

// What stands on either side of a range sign read カラ: 東京～大阪, 10時～12時.
bool Reader::rangeSide(const Node& n) const
{
    const QStringView s = surface(n);
    return s.front().isLetterOrNumber() &&
           (isNumeric(n) || n.pos1 == "名詞" || n.pos1 == "接頭詞" || all(s, isAsciiLetter));
}

// The hyphen of a block address after a place (千代田区1-2-3 イチノ ニノ サン).
bool Reader::blockNumber(const Nodes& nodes, std::size_t k) const
{
    if (k == 0 || k + 1 >= nodes.size() || !isNumeric(nodes[k - 1]) || !isNumeric(nodes[k + 1]) ||
        nodes[k].blankBefore || nodes[k + 1].blankBefore)
        return false;
    std::size_t i = k - 1;
    while (i > 0 && !nodes[i].blankBefore && (isNumeric(nodes[i - 1]) || surface(nodes[i - 1]) == u"-"))
        --i;
    if (i == 0 || nodes[i].blankBefore)
        return false;
    const QStringView place = surface(nodes[i - 1]);
    return NumberWords::endsPlace(place.back(), NumberWords::PlaceUse::Hyphen);
}

// A weekday written with one kanji in a list or range (月～金, 月・水・金)
// or in brackets after a date (5日(月) ゲツヨービ); empty for any other node.
QString Reader::weekday(const Nodes& nodes, std::size_t k) const
{
    const QStringView s = surface(nodes[k]);
    const int day = s.size() == 1 ? NumberWords::weekdayOf(s.front()) : -1;
    if (day < 0)
        return {};
    const auto dayAt = [&](std::size_t i) {
        const QStringView t = surface(nodes[i]);
        return NumberWords::weekdayOf(t.front()) >= 0 && (t.size() == 1 || t.mid(1).startsWith(u"曜"));
    };
    const auto joins = [&](std::size_t i) {
        const QStringView t = surface(nodes[i]);
        return t == u"~" || t == u"〜" || t == u"・" || t == u"-";
    };
    const bool listed =
        (k + 2 < nodes.size() && joins(k + 1) && dayAt(k + 2)) || (k >= 2 && joins(k - 1) && dayAt(k - 2));
    if (listed)
        return NumberWords::weekdayShort(day);
    const bool bracketed = k >= 2 && k + 1 < nodes.size() && surface(nodes[k - 1]) == u"(" &&
                           surface(nodes[k + 1]) == u")" && surface(nodes[k - 2]) == u"日";
    return bracketed ? NumberWords::weekdayName(day) : QString();
}

// The rules of kRules that start a number without digits.

// A currency sign before an amount: $100 ヒャクドル.
Reader::Read Reader::currencyAmount(const Nodes& nodes, std::size_t& k)
{
    const QStringView s = surface(nodes[k]);
    const NumberWords::Currency* currency = s.size() == 1 ? NumberWords::currencyOf(s[0]) : nullptr;
    if (!currency || k + 1 >= nodes.size() || !all(surface(nodes[k + 1]), isAsciiDigit) ||
        (nodes[k + 1].blankBefore && nodes[k + 1].begin != nodes[k].end + 1))
        return Read::No;
    m_number.currency = QString::fromUtf16(currency->name);
    k = readNumber(nodes, k + 1);
    return Read::Number;
}

// A month in kanji that MeCab keeps whole (三月), before 一日 ツイタチ.
Reader::Read Reader::kanjiMonth(const Nodes& nodes, std::size_t& k)
{
    const QStringView s = surface(nodes[k]);
    if (s.size() < 2 || !s.endsWith(u'月') || !all(s.chopped(1), Numbers::isKanjiNumeral))
        return Read::No;
    const std::string digits = Numbers::fromKanji(s.chopped(1));
    const int month = Numbers::smallValue(digits);
    if (month < 1 || month > 12)
        return Read::No;
    words(Numbers::japaneseWithCounter(digits, u"月"), nodes[k].begin, nodes[k].end);
    m_number.lastCounter = QStringLiteral("月");
    return Read::Number;
}

// 何 with a counter: 何本 ナンボン; with 十, 百, 千 or 万 too: 何百 ナンビャク.
Reader::Read Reader::howMany(const Nodes& nodes, std::size_t& k)
{
    const std::size_t count = nodes.size();
    const QStringView s = surface(nodes[k]);
    if (!s.startsWith(u'何'))
        return Read::No;
    // 何 alone, then perhaps 十, 百, 千 or 万, then the counter; MeCab keeps 何分 whole.
    std::size_t j = k;
    int pos = nodes[k].begin + 1;
    std::string big;
    if (s.size() == 1 && k + 1 < count && !nodes[k + 1].blankBefore) {
        const QStringView next = surface(nodes[k + 1]);
        big = next == u"十"   ? "10"
              : next == u"百" ? "100"
              : next == u"千" ? "1000"
              : next == u"万" ? "10000"
                              : "";
        if (!big.empty()) {
            j = k + 1;
            pos = nodes[j].end;
        }
    }
    const int length = Numbers::japaneseCounterLength(QStringView(m_text).mid(pos, 8));
    const QStringView counter = QStringView(m_text).mid(pos, length);
    std::size_t counterEnd = length > 0 && counter != u"つ" && counter != u"%"
                                 ? nodeEndingAt(nodes, j, pos + length, true)
                                 : count;
    // A counter is a noun: not the verb of 何着ていく; 何分にも is ナニブンニモ.
    if (counterEnd < count && counterEnd > k && nodes[counterEnd].pos1 != "名詞")
        counterEnd = count;
    if (counterEnd == k && QStringView(m_text).mid(nodes[k].end, 2) == u"にも")
        counterEnd = count;
    if (big.empty() && counterEnd == count)
        return Read::No;
    QStringList parts;
    if (big.empty()) {
        parts = Numbers::japaneseHowMany(counter);
    } else {
        // The reading of 十, 百, 千 or 万 with its counter, its first sound as after ン.
        parts =
            counterEnd < count ? Numbers::japaneseWithCounter(big, counter) : Numbers::japaneseCardinal(big);
        QString& first = parts.front();
        if (first.startsWith(u"ヒャ"))
            first = QStringLiteral("ビ") + first.mid(1);
        else if (first.startsWith(u'セ'))
            first = QStringLiteral("ゼ") + first.mid(1);
        else if (first.startsWith(u"イチ"))
            first = first.mid(2);
        first.prepend(QStringLiteral("ナン"));
    }
    m_number.lastCounter = counterEnd < count ? counter.toString() : QString();
    const std::size_t last = counterEnd < count ? counterEnd : j;
    words(parts, nodes[k].begin, nodes[last].end);
    k = last;
    return Read::Number;
}

} // namespace Japanese
