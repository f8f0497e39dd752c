/*
 * Turns strings of decimal digits into words to be spoken: katakana readings for Japanese, with
 * counters and their sound changes, and cardinals, ordinals and years for English. Numbers stay
 * strings because they may be longer than an integer type can hold; only one group of four digits
 * (Japanese) or three (English) is converted at a time. fromKanji() goes the other way and gives a
 * digit string that the readings accept. The Japanese readings are lists of parts, and
 * japaneseWithCounter() alters the last part made by japaneseCardinal(), so the way that list is
 * split matters. The tables are constant and no state is kept between calls.
 */
#include "speech/Numbers.h"

#include "speech/Markup.h"

#include <array>
#include <vector>

namespace Numbers {
namespace {

// The sound-change rules in withBigUnit() and japaneseWithCounter() compare against these exact
// spellings. Changing ヨン to another reading here, for example, would stop the "four" column of
// kCounters from matching.
const char16_t* const kDigits[] = {u"ゼロ", u"イチ", u"ニ",   u"サン", u"ヨン",
                                   u"ゴ",   u"ロク", u"ナナ", u"ハチ", u"キュー"};
// 万 steps: 10^4, 10^8, 10^12, 10^16, 10^20.
const char16_t* const kBigUnits[] = {u"", u"マン", u"オク", u"チョー", u"ケイ", u"ガイ"};
// Must equal the number of entries in kBigUnits. It also sizes the groups in fromKanji() and
// limits japaneseCardinal() to 4 * 6 = 24 digits.
constexpr int kBigUnitCount = 6;

QString str(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// One group of four digits (1..9999). `higher`: a 万 or larger unit follows,
// where a bare 千 is read イッセン (一千万).
QStringList groupParts(int v, bool higher)
{
    // Each non-zero decimal place becomes one part, so 3600 gives サンゼン and ロッピャク. The ones digit
    // is a part of its own, which lets japaneseWithCounter() compare it as a whole word. A value
    // of 0 would give an empty list, on which the caller's back() is not allowed.
    QStringList parts;
    const int thousands = v / 1000, hundreds = v / 100 % 10, tens = v / 10 % 10, ones = v % 10;
    if (thousands) {
        if (thousands == 1)
            parts << (higher && v == 1000 ? str(u"イッセン") : str(u"セン"));
        else if (thousands == 3)
            parts << str(u"サンゼン");
        else if (thousands == 8)
            parts << str(u"ハッセン");
        else
            parts << str(kDigits[thousands]) + str(u"セン");
    }
    if (hundreds) {
        if (hundreds == 1)
            parts << str(u"ヒャク");
        else if (hundreds == 3)
            parts << str(u"サンビャク");
        else if (hundreds == 6)
            parts << str(u"ロッピャク");
        else if (hundreds == 8)
            parts << str(u"ハッピャク");
        else
            parts << str(kDigits[hundreds]) + str(u"ヒャク");
    }
    if (tens)
        parts << (tens == 1 ? QString() : str(kDigits[tens])) + str(u"ジュー");
    if (ones)
        parts << str(kDigits[ones]);
    return parts;
}

// 一兆 イッチョー, 十京 ジュッケイ: the unit's sound change on the word before it.
QString withBigUnit(const QString& last, int unit)
{
    const QString name = str(kBigUnits[unit]);
    // Only チョー and ケイ change the word before them; マン, オク and ガイ are simply appended. The last
    // character gives way to ッ: イチ becomes イッチョー, and ジュー loses its long mark to become ジュッチョー.
    if (unit == 3 || unit == 4) {
        if (last.endsWith(u"イチ") || last.endsWith(u"ハチ"))
            return last.chopped(1) + u'ッ' + name;
        if (last.endsWith(u"ジュー"))
            return last.chopped(1) + u'ッ' + name;
        if (unit == 4 && last.endsWith(u"ヒャク"))
            return last.chopped(1) + u'ッ' + name;
    }
    return last + name;
}

// How one counter is read after a number. The fields gem, afterSan and afterN hold the counter
// alone and follow the number's last word, while four, seven and nine hold the digit and the
// counter together and replace that word. A null field means the rule does not apply and base is
// used.
struct Counter {
    const char16_t* key;
    const char16_t* base;
    const char16_t* gem = nullptr;      // after a small ッ (イッ, ハッ, ジュッ); nullptr: none
    bool roku = false;                  // 6 and 100 geminate too (ロッ, ヒャッ)
    const char16_t* afterSan = nullptr; // after サン
    const char16_t* afterN = nullptr;   // after セン, ゼン, マン
    const char16_t* four = nullptr;     // replaces ヨン
    const char16_t* seven = nullptr;    // replaces ナナ
    const char16_t* nine = nullptr;     // replaces キュー
};

// The order of the rows does not matter: japaneseCounterLength() takes the longest key that fits
// and japaneseWithCounter() wants an exact match. Where gem equals base, as for 個, only the number
// changes: ハチ and コ give ハッコ.
const Counter kCounters[] = {
    {u"本", u"ホン", u"ポン", true, u"ボン", u"ボン"},
    {u"杯", u"ハイ", u"パイ", true, u"バイ", u"バイ"},
    {u"匹", u"ヒキ", u"ピキ", true, u"ビキ", u"ビキ"},
    {u"分", u"フン", u"プン", true, u"プン", u"プン", u"ヨンプン"},
    {u"分間", u"フンカン", u"プンカン", true, u"プンカン", u"プンカン", u"ヨンプンカン"},
    {u"個", u"コ", u"コ", true},
    {u"個目", u"コメ", u"コメ", true},
    {u"回", u"カイ", u"カイ", true},
    {u"回目", u"カイメ", u"カイメ", true},
    {u"階", u"カイ", u"カイ", true, u"ガイ"},
    {u"件", u"ケン", u"ケン", true},
    {u"軒", u"ケン", u"ケン", true, u"ゲン"},
    {u"曲", u"キョク", u"キョク", true},
    {u"ヶ月", u"カゲツ", u"カゲツ", true},
    {u"ケ月", u"カゲツ", u"カゲツ", true},
    {u"か月", u"カゲツ", u"カゲツ", true},
    {u"カ月", u"カゲツ", u"カゲツ", true},
    {u"ヵ月", u"カゲツ", u"カゲツ", true},
    {u"冊", u"サツ", u"サツ"},
    {u"歳", u"サイ", u"サイ"},
    {u"才", u"サイ", u"サイ"},
    {u"章", u"ショー", u"ショー"},
    {u"週", u"シュー", u"シュー"},
    {u"週間", u"シューカン", u"シューカン"},
    {u"足", u"ソク", u"ソク", false, u"ゾク"},
    {u"頭", u"トー", u"トー"},
    {u"通", u"ツー", u"ツー"},
    {u"点", u"テン", u"テン"},
    {u"%", u"パーセント", u"パーセント", true},
    {u"パーセント", u"パーセント", u"パーセント", true},
    {u"ページ", u"ページ", u"ページ", true},
    {u"頁", u"ページ", u"ページ", true},
    {u"キロ", u"キロ", u"キロ", true},
    {u"センチ", u"センチ", u"センチ"},
    {u"メートル", u"メートル"},
    {u"グラム", u"グラム"},
    {u"秒", u"ビョー"},
    {u"度", u"ド"},
    {u"枚", u"マイ"},
    {u"台", u"ダイ"},
    {u"名", u"メイ"},
    {u"倍", u"バイ"},
    {u"番", u"バン"},
    {u"番目", u"バンメ"},
    {u"番地", u"バンチ"},
    {u"号", u"ゴー"},
    {u"行", u"ギョー"},
    {u"行目", u"ギョーメ"},
    {u"列", u"レツ"},
    {u"位", u"イ"},
    {u"円", u"エン", nullptr, false, nullptr, nullptr, u"ヨエン"},
    {u"人", u"ニン", nullptr, false, nullptr, nullptr, u"ヨニン"},
    {u"年", u"ネン", nullptr, false, nullptr, nullptr, u"ヨネン"},
    {u"年間", u"ネンカン", nullptr, false, nullptr, nullptr, u"ヨネンカン"},
    {u"年生", u"ネンセー", nullptr, false, nullptr, nullptr, u"ヨネンセー"},
    {u"月", u"ガツ", nullptr, false, nullptr, nullptr, u"シガツ", u"シチガツ", u"クガツ"},
    {u"時", u"ジ", nullptr, false, nullptr, nullptr, u"ヨジ", u"シチジ", u"クジ"},
    {u"時間", u"ジカン", nullptr, false, nullptr, nullptr, u"ヨジカン", nullptr, u"クジカン"},
    {u"日", u"ニチ", nullptr, false, nullptr, nullptr, u"ヨッカ"},
    {u"日間", u"ニチカン", nullptr, false, nullptr, nullptr, u"ヨッカカン"},
    {u"つ", u"ツ"},
};

// Whole readings that no rule gives.
struct Special {
    const char16_t* key;
    int value;
    const char16_t* reading;
};
// These match the whole number, not its last digit: 2人 is フタリ, but 22人 goes through the ordinary
// rules. 1日 is not here because its reading depends on whether a month comes before it.
const Special kSpecials[] = {
    {u"人", 1, u"ヒトリ"},        {u"人", 2, u"フタリ"},       {u"日", 2, u"フツカ"},
    {u"日", 3, u"ミッカ"},        {u"日", 5, u"イツカ"},       {u"日", 6, u"ムイカ"},
    {u"日", 7, u"ナノカ"},        {u"日", 8, u"ヨーカ"},       {u"日", 9, u"ココノカ"},
    {u"日", 10, u"トーカ"},       {u"日", 20, u"ハツカ"},      {u"日間", 1, u"イチニチ"},
    {u"日間", 2, u"フツカカン"},  {u"日間", 3, u"ミッカカン"}, {u"日間", 5, u"イツカカン"},
    {u"日間", 10, u"トーカカン"}, {u"歳", 20, u"ハタチ"},      {u"つ", 1, u"ヒトツ"},
    {u"つ", 2, u"フタツ"},        {u"つ", 3, u"ミッツ"},       {u"つ", 4, u"ヨッツ"},
    {u"つ", 5, u"イツツ"},        {u"つ", 6, u"ムッツ"},       {u"つ", 7, u"ナナツ"},
    {u"つ", 8, u"ヤッツ"},        {u"つ", 9, u"ココノツ"},     {u"つ", 10, u"トー"},
};

const char* const kOnes[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                             "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                             "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                             "fifty", "sixty", "seventy", "eighty", "ninety"};
const char* const kScales[] = {"",           "thousand",    "million",     "billion",
                               "trillion",   "quadrillion", "quintillion", "sextillion",
                               "septillion", "octillion",   "nonillion",   "decillion"};

QString englishBelowThousand(int v)
{
    // Gives an empty string for 0, so callers skip zero groups. 342 becomes "three hundred
    // forty-two"; numbers below 20 come straight from kOnes, which is why the first two entries of
    // kTens are blank.
    QStringList words;
    if (v >= 100) {
        words << QString::fromLatin1(kOnes[v / 100]) + QStringLiteral(" hundred");
        v %= 100;
    }
    if (v >= 20) {
        QString tens = QString::fromLatin1(kTens[v / 10]);
        if (v % 10)
            tens += QLatin1Char('-') + QString::fromLatin1(kOnes[v % 10]);
        words << tens;
    } else if (v > 0) {
        words << QString::fromLatin1(kOnes[v]);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

std::string withoutLeadingZeros(const std::string& digits)
{
    // A string of zeros keeps one zero, so "000" gives "0" and stays distinct from empty input,
    // which stays empty.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return digits.empty() ? std::string() : std::string("0");
    return digits.substr(first);
}

int smallValue(const std::string& digits)
{
    // Nine digits are at most 999999999, which fits an int; ten might not. Empty or longer input
    // gives -1, a value that no entry of kSpecials has. Leading zeros do not count towards the
    // limit.
    const std::string d = withoutLeadingZeros(digits);
    if (d.empty() || d.size() > 9)
        return -1;
    return std::stoi(d);
}

QString japaneseDigit(int digit)
{
    return digit >= 0 && digit <= 9 ? str(kDigits[digit]) : QString();
}

QStringList japaneseDigits(const std::string& digits)
{
    QStringList parts;
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            parts << str(kDigits[c - '0']);
    }
    return parts;
}

// Reads the number in groups of four digits from the left. The input must hold digits only, since
// std::stoi throws on a group that starts with anything else; japaneseDigits() skips such
// characters instead.
QStringList japaneseCardinal(const std::string& digits)
{
    const std::string d = withoutLeadingZeros(digits);
    if (d.empty())
        return {};
    if (d == "0")
        return {str(kDigits[0])};
    if (d.size() > std::size_t(4 * kBigUnitCount))
        return japaneseDigits(d); // beyond 垓 nobody reads a number as a whole
    QStringList parts;
    const int groups = int((d.size() + 3) / 4);
    std::size_t pos = 0;
    for (int g = groups - 1; g >= 0; --g) {
        // The first group takes what is left over and the others have four digits. For 12345 there
        // are two groups: g = 1 takes 5 - 0 - 4 = 1 digit, giving イチマン, and g = 0 takes 2345.
        const std::size_t len = d.size() - pos - std::size_t(4 * g);
        const int v = std::stoi(d.substr(pos, len));
        pos += len;
        // A zero group is silent together with its unit, so 100000001 is イチオク, イチ with no マン
        // between them.
        if (v == 0)
            continue;
        QStringList group = groupParts(v, g > 0);
        if (g > 0)
            group.back() = withBigUnit(group.back(), g);
        parts << group;
    }
    return parts;
}

int japaneseCounterLength(QStringView text)
{
    // The longest match wins, so 分間 is not cut short to 分. The result is in UTF-16 units, and 0
    // means that no known counter starts the text.
    int best = 0;
    for (const Counter& c : kCounters) {
        const QStringView key(c.key);
        if (key.size() > best && text.startsWith(key))
            best = int(key.size());
    }
    return best;
}

QStringList japaneseWithCounter(const std::string& digits, QStringView counter, bool afterMonth)
{
    const Counter* found = nullptr;
    for (const Counter& c : kCounters) {
        if (counter == QStringView(c.key))
            found = &c;
    }
    QStringList parts = japaneseCardinal(digits);
    // An unknown counter is added as written, in a part of its own. Empty digits give a list
    // holding only the counter.
    if (!found || parts.isEmpty())
        return parts << counter.toString();
    const Counter& c = *found;
    const int value = smallValue(digits);
    // The day of the month and the length of one day are written alike; only afterMonth tells ツイタチ
    // from イチニチ.
    if (value == 1 && counter == u"日")
        return {str(afterMonth ? u"ツイタチ" : u"イチニチ")};
    for (const Special& s : kSpecials) {
        if (s.value == value && counter == QStringView(s.key))
            return {str(s.reading)};
    }
    QString& last = parts.back();
    // Cuts the last word to keep characters, then adds ッ and the counter's gem form. Each use
    // drops one character: イチ with 本 becomes イッポン, and ニジュー becomes ニジュッポン.
    const auto geminate = [&](int keep) { last = last.left(keep) + u'ッ' + str(c.gem); };
    // The digit replacements compare the whole part, so 14円 ends in ヨエン while ヨンジュー in 40円 is left
    // alone. The later tests look at the ending, because tens, thousands and マン have other
    // characters before them: サンゼン with 本 gives サンゼンボン.
    if (last == u"ヨン" && c.four)
        last = str(c.four);
    else if (last == u"ナナ" && c.seven)
        last = str(c.seven);
    else if (last == u"キュー" && c.nine)
        last = str(c.nine);
    else if (c.gem && (last.endsWith(u"イチ") || last.endsWith(u"ハチ")))
        geminate(int(last.size()) - 1);
    else if (c.gem && c.roku && last.endsWith(u"ロク"))
        geminate(int(last.size()) - 1);
    else if (c.gem && last.endsWith(u"ジュー"))
        geminate(int(last.size()) - 1);
    else if (c.gem && c.roku && last.endsWith(u"ヒャク"))
        geminate(int(last.size()) - 1);
    else if (c.afterSan && last == u"サン")
        last += str(c.afterSan);
    else if (c.afterN && (last.endsWith(u"セン") || last.endsWith(u"ゼン") || last.endsWith(u"マン")))
        last += str(c.afterN);
    else
        last += str(c.base);
    return parts;
}

bool isKanjiNumeral(QChar c)
{
    return QStringView(u"〇零一二三四五六七八九十百千万億兆京垓").contains(c);
}

// Accepts kanji and ASCII digits mixed, with or without units, and returns plain digits, or an
// empty string when the text is not a well-formed number. For 二千三百万五十, 二千三百 adds up to 2300 in
// sub, 万 stores that in groups[1], and 五十 leaves 50 for groups[0], giving 23000050.
std::string fromKanji(QStringView text)
{
    static const QStringView kDigitChars(u"〇一二三四五六七八九");
    std::array<long long, kBigUnitCount> groups{};
    int lastBig = kBigUnitCount;
    long long sub = 0;
    std::string pending; // digits not yet multiplied by a unit
    bool anyUnit = false;
    // Every digit in the order read, used when no unit appears: 二〇二四 gives 2024. Leading zeros and
    // any length are kept.
    std::string positional;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c == u'零')
            digit = 0;
        else if (kDigitChars.contains(c))
            digit = int(kDigitChars.indexOf(c));
        if (digit >= 0) {
            pending += char('0' + digit);
            positional += char('0' + digit);
            continue;
        }
        // A comma is skipped only after a digit, as in 1,000. Elsewhere it falls through to the
        // unit tests, matches none and refuses the text.
        if (c == u',' && !pending.empty())
            continue;
        anyUnit = true;
        // -1 marks a unit with no digits before it. More than four digits become 100000, which
        // fails both limits below and keeps std::stoll away from strings of unbounded length.
        const long long value = pending.empty() ? -1 : (pending.size() > 4 ? 100000 : std::stoll(pending));
        pending.clear();
        const int small = c == u'十' ? 10 : c == u'百' ? 100 : c == u'千' ? 1000 : 0;
        if (small) {
            if (value > 9)
                return {};
            // A bare 十, 百 or 千 counts as one of it, so 百 adds 100. Only a single digit may
            // multiply these units, so 12百 is refused.
            sub += (value < 0 ? 1 : value) * small;
            continue;
        }
        const int big = c == u'万'   ? 1
                        : c == u'億' ? 2
                        : c == u'兆' ? 3
                        : c == u'京' ? 4
                        : c == u'垓' ? 5
                                     : 0;
        // Large units must strictly descend: 億 then 万 passes, 万 then 億 does not. A character that
        // is no unit at all ends here too.
        if (!big || big >= lastBig)
            return {};
        long long v = sub + (value < 0 ? 0 : value);
        // A large unit with nothing before it counts as one, so 万 alone gives 10000.
        if (v == 0)
            v = 1;
        if (v > 9999)
            return {};
        groups[std::size_t(big)] = v;
        lastBig = big;
        sub = 0;
    }
    if (!anyUnit)
        return positional;
    if (pending.size() > 4)
        return {};
    // What follows the last large unit. The sum needs its own check, as 千9999 would come to 10999
    // and no longer fit four digits.
    groups[0] = sub + (pending.empty() ? 0 : std::stoll(pending));
    if (groups[0] > 9999)
        return {};
    std::string out;
    for (int g = kBigUnitCount - 1; g >= 0; --g) {
        if (out.empty()) {
            if (groups[std::size_t(g)])
                out = std::to_string(groups[std::size_t(g)]);
        } else {
            std::string part = std::to_string(groups[std::size_t(g)]);
            // Groups after the first are padded to four digits to keep their place, so 五十 after 万
            // becomes 0050. No group exceeds 9999, so the subtraction cannot wrap.
            out += std::string(4 - part.size(), '0') + part;
        }
    }
    return out.empty() ? std::string("0") : out;
}

QString englishCardinal(const std::string& digits)
{
    const std::string d = withoutLeadingZeros(digits);
    if (d.empty())
        return {};
    if (d == "0")
        return QStringLiteral("zero");
    // Groups of three, rounded up. The twelve entries of kScales cover 36 digits; longer numbers
    // are read digit by digit. 1234567 has three groups, and the first takes 7 - 6 = 1 digit.
    const std::size_t groups = (d.size() + 2) / 3;
    if (groups > std::size(kScales))
        return englishDigits(d);
    QStringList words;
    std::size_t pos = 0;
    for (std::size_t g = groups; g-- > 0;) {
        const std::size_t len = d.size() - pos - 3 * g;
        const int v = std::stoi(d.substr(pos, len));
        pos += len;
        // Zero groups are left out with their scale, so 1000005 is "one million five".
        if (v == 0)
            continue;
        QString w = englishBelowThousand(v);
        if (g > 0)
            w += QLatin1Char(' ') + QString::fromLatin1(kScales[g]);
        words << w;
    }
    return words.join(QLatin1Char(' '));
}

QString englishOrdinal(const std::string& digits)
{
    QString w = englishCardinal(digits);
    if (w.isEmpty())
        return w;
    static const std::pair<const char*, const char*> kIrregular[] = {
        {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
        {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
    // Only the last word changes, and it may follow a space or a hyphen: "twenty-one" becomes
    // "twenty-first". With neither, lastIndexOf() gives -1 and cut is 0, the whole text.
    const qsizetype cut = std::max(w.lastIndexOf(QLatin1Char(' ')), w.lastIndexOf(QLatin1Char('-'))) + 1;
    const QString last = w.mid(cut);
    for (const auto& [from, to] : kIrregular) {
        if (last == QLatin1String(from))
            return w.left(cut) + QLatin1String(to);
    }
    // Words in -y are the tens: "twenty" becomes "twentieth".
    if (last.endsWith(QLatin1Char('y')))
        return w.left(w.size() - 1) + QStringLiteral("ieth");
    return w + QStringLiteral("th");
}

QString englishDigits(const std::string& digits)
{
    QStringList words;
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            words << QString::fromLatin1(kOnes[c - '0']);
    }
    return words.join(QLatin1Char(' '));
}

QString englishYear(const std::string& digits)
{
    const int year = smallValue(digits);
    // Only four-digit years are read in pairs. Shorter and longer numbers, including those for
    // which smallValue() gives -1, are read as plain cardinals.
    if (year < 1000 || year > 9999)
        return englishCardinal(digits);
    const int high = year / 100, low = year % 100;
    if (year % 1000 < 10 && year % 1000 > 0 && high % 10 == 0)
        return englishCardinal(std::to_string(year)); // 2005: two thousand five
    // 2000 stays "two thousand", while 1900 becomes "nineteen hundred".
    if (low == 0)
        return year % 1000 == 0 ? englishCardinal(std::to_string(year))
                                : englishBelowThousand(high) + QStringLiteral(" hundred");
    // 1905 is "nineteen oh five". 2005 has already returned above, and 1984 goes on to "nineteen
    // eighty-four".
    if (low < 10)
        return englishBelowThousand(high) + QStringLiteral(" oh ") + englishBelowThousand(low);
    return englishBelowThousand(high) + QLatin1Char(' ') + englishBelowThousand(low);
}

QString englishMonth(int month)
{
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(kMonths[month - 1]) : QString();
}

bool splitDate(const std::vector<std::string>& numbers, ReadingContext context, std::string* year,
               std::string* month, std::string* day)
{
    // Copies the numbers to the fields in the order given, but only if the counts agree; otherwise
    // nothing is written. Fields that the context does not name, such as day for DateYm, keep
    // their old contents, and ranges are not checked, so a month of 13 passes.
    const auto take = [&](std::initializer_list<std::string*> order) {
        if (numbers.size() != order.size())
            return false;
        std::size_t i = 0;
        for (std::string* field : order)
            *field = numbers[i++];
        return true;
    };
    switch (context) {
    case ReadingContext::DateMdy:
        return take({month, day, year});
    case ReadingContext::DateDmy:
        return take({day, month, year});
    case ReadingContext::DateYmd:
        return take({year, month, day});
    case ReadingContext::DateYm:
        return take({year, month});
    case ReadingContext::DateMy:
        return take({month, year});
    case ReadingContext::DateDm:
        return take({day, month});
    case ReadingContext::DateMd:
        return take({month, day});
    case ReadingContext::DateYear:
        return take({year});
    default:
        return false;
    }
}

} // namespace Numbers
