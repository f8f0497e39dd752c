// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/Numbers.h"

#include "speech/text/Markup.h"
#include "speech/text/japanese/NumberWords.h"

#include <array>
#include <vector>

namespace Numbers {
namespace {

// Turns numbers held as strings of ASCII digits into spoken words: lists of katakana pieces for
// Japanese, plain strings for English. Japanese readings build on japaneseCardinal, which works in
// groups of four digits; counters, dates and fractions then alter or extend its last piece, so
// sound changes depend on how that piece ends. japaneseFormatted starts from raw text: readForm
// scans the digit groups, picks a form by their sign and passes them to the same reading
// functions. fromKanji goes the other way and yields digits. The shared state is constant tables
// and a key list built on first use.
const char16_t* const kDigits[] = {u"ゼロ", u"イチ", u"ニ",   u"サン", u"ヨン",
                                   u"ゴ",   u"ロク", u"ナナ", u"ハチ", u"キュー"};
// 万 steps: 10^4, 10^8, 10^12, 10^16, 10^20.
const char16_t* const kBigUnits[] = {u"", u"マン", u"オク", u"チョー", u"ケイ", u"ガイ"};
// Must equal the number of entries in kBigUnits. It also sets the 24-digit limit in
// japaneseCardinal and, in fromKanji, the number of groups and the starting bound for unit order.
constexpr int kBigUnitCount = 6;

QString str(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// One group of four digits (1..9999). `higher`: a 万 or larger unit follows,
// where a bare 千 is read イッセン (一千万).
QStringList groupParts(int v, bool higher)
{
    // Pieces run from thousands to ones and a zero place adds none, so 1..9999 gives at least one
    // piece, which japaneseCardinal needs when it calls back(). For example, 3608 gives サンゼン,
    // ロッピャク, ハチ.
    QStringList parts;
    const int thousands = v / 1000, hundreds = v / 100 % 10, tens = v / 10 % 10, ones = v % 10;
    if (thousands) {
        // A leading one is silent, so 1234 starts with セン. イッセン needs the group to be exactly
        // 1000: 1000万 is イッセンマン, but 1500万 is セン, ゴヒャクマン.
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
    // Units 3 and 4 are チョー and ケイ; the other units are joined unchanged. chopped(1) removes just
    // the final kana or long mark, so ニジュー becomes ニジュッチョー.
    if (unit == 3 || unit == 4) {
        if (last.endsWith(u"イチ") || last.endsWith(u"ハチ"))
            return last.chopped(1) + u'ッ' + name;
        if (last.endsWith(u"ジュー"))
            return last.chopped(1) + u'ッ' + name;
        // ヒャク changes before ケイ but not before チョー: 100京 is ヒャッケイ, 100兆 is ヒャクチョー.
        if (unit == 4 && last.endsWith(u"ヒャク"))
            return last.chopped(1) + u'ッ' + name;
    }
    return last + name;
}

// Which numbers take the small ッ before a counter: イチ, ロク, ハチ, ジュー, ヒャク.
enum : unsigned char { kOne = 1, kSix = 2, kEight = 4, kTen = 8, kHundred = 16 };
// The default set for a counter with a ッ form: with 冊, 8 gives ハッサツ but 6 stays ロクサツ.
constexpr unsigned char kMost = kOne | kEight | kTen;
constexpr unsigned char kAll = kMost | kSix | kHundred;

// One row gives a counter's sound after each kind of final piece. Forms left out fall back to base
// in japaneseWithCounter.
struct Counter {
    // Compared with case, both for exact lookup in counterOf and as a prefix in
    // japaneseCounterLength.
    const char16_t* key;
    const char16_t* base;
    const char16_t* gem = nullptr;      // after a small ッ (イッ, ハッ, ジュッ); nullptr: none
    // Has no effect while gem is nullptr, so rows without a ッ form pass kMost merely to reach the
    // later fields.
    unsigned char gemOn = kMost;        // the numbers that take it
    const char16_t* afterSan = nullptr; // after サン
    const char16_t* afterN = nullptr;   // after セン, ゼン, マン and 何 (ナン)
    // Holds the number as well as the counter, since it replaces the whole last piece: 14人 is ジュー,
    // ヨニン. The same goes for seven and nine.
    const char16_t* four = nullptr;     // replaces ヨン
    const char16_t* seven = nullptr;    // replaces ナナ
    const char16_t* nine = nullptr;     // replaces キュー
};

// Units written in Latin letters or signs are read as the loanwords they
// stand for; careful speech keeps イチ, ロク and ハチ before them and only
// ジュー (and ヒャク before キロ) takes the small ッ: イチキログラム, ジュッキロ.
constexpr unsigned char kKilo = kTen | kHundred;

// Row order doesn't affect prefix matching, where the longest key wins. Each row's index ties it
// to its entry in counterKeys.
const Counter kCounters[] = {
    {u"本", u"ホン", u"ポン", kAll, u"ボン", u"ボン"},
    {u"杯", u"ハイ", u"パイ", kAll, u"バイ", u"バイ"},
    {u"匹", u"ヒキ", u"ピキ", kAll, u"ビキ", u"ビキ"},
    {u"泊", u"ハク", u"パク", kAll, u"パク", u"パク", u"ヨンパク"},
    {u"発", u"ハツ", u"パツ", kAll, u"パツ", u"パツ", u"ヨンパツ"},
    {u"票", u"ヒョー", u"ピョー", kAll, u"ビョー", u"ビョー"},
    {u"分", u"フン", u"プン", kAll, u"プン", u"プン", u"ヨンプン"},
    {u"分間", u"フンカン", u"プンカン", kAll, u"プンカン", u"プンカン", u"ヨンプンカン"},
    {u"羽", u"ワ", nullptr, kMost, u"バ", u"バ"},
    {u"個", u"コ", u"コ", kAll},
    {u"個目", u"コメ", u"コメ", kAll},
    {u"回", u"カイ", u"カイ", kAll},
    {u"回目", u"カイメ", u"カイメ", kAll},
    {u"階", u"カイ", u"カイ", kAll, u"ガイ"},
    {u"件", u"ケン", u"ケン", kAll},
    {u"軒", u"ケン", u"ケン", kAll, u"ゲン"},
    {u"曲", u"キョク", u"キョク", kAll},
    {u"缶", u"カン", u"カン", kAll},
    {u"巻", u"カン", u"カン", kAll},
    {u"機", u"キ", u"キ", kAll},
    {u"校", u"コー", u"コー", kAll},
    {u"箇所", u"カショ", u"カショ", kAll},
    {u"か所", u"カショ", u"カショ", kAll},
    {u"カ所", u"カショ", u"カショ", kAll},
    {u"ヶ所", u"カショ", u"カショ", kAll},
    {u"ヶ月", u"カゲツ", u"カゲツ", kAll},
    {u"ケ月", u"カゲツ", u"カゲツ", kAll},
    {u"か月", u"カゲツ", u"カゲツ", kAll},
    {u"カ月", u"カゲツ", u"カゲツ", kAll},
    {u"ヵ月", u"カゲツ", u"カゲツ", kAll},
    {u"冊", u"サツ", u"サツ"},
    {u"歳", u"サイ", u"サイ"},
    {u"才", u"サイ", u"サイ"},
    {u"社", u"シャ", u"シャ"},
    {u"章", u"ショー", u"ショー"},
    {u"勝", u"ショー", u"ショー"},
    {u"週", u"シュー", u"シュー"},
    {u"週間", u"シューカン", u"シューカン"},
    {u"周年", u"シューネン", u"シューネン"},
    {u"種類", u"シュルイ", u"シュルイ"},
    {u"足", u"ソク", u"ソク", kMost, u"ゾク"},
    {u"着", u"チャク", u"チャク"},
    {u"丁目", u"チョーメ", u"チョーメ"},
    {u"頭", u"トー", u"トー"},
    {u"通", u"ツー", u"ツー"},
    {u"点", u"テン", u"テン"},
    {u"%", u"パーセント", u"パーセント", kOne | kTen},
    {u"パーセント", u"パーセント", u"パーセント", kOne | kTen},
    {u"ページ", u"ページ", u"ページ", kAll},
    {u"頁", u"ページ", u"ページ", kAll},
    {u"キロ", u"キロ", u"キロ", kAll},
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
    {u"番線", u"バンセン"},
    {u"号", u"ゴー"},
    {u"号車", u"ゴーシャ"},
    {u"行", u"ギョー"},
    {u"行目", u"ギョーメ"},
    {u"列", u"レツ"},
    {u"位", u"イ"},
    {u"部", u"ブ"},
    {u"錠", u"ジョー"},
    {u"畳", u"ジョー", nullptr, kMost, nullptr, nullptr, u"ヨジョー"},
    {u"円", u"エン", nullptr, kMost, nullptr, nullptr, u"ヨエン"},
    {u"人", u"ニン", nullptr, kMost, nullptr, nullptr, u"ヨニン"},
    {u"年", u"ネン", nullptr, kMost, nullptr, nullptr, u"ヨネン"},
    {u"年間", u"ネンカン", nullptr, kMost, nullptr, nullptr, u"ヨネンカン"},
    {u"年生", u"ネンセー", nullptr, kMost, nullptr, nullptr, u"ヨネンセー"},
    {u"月", u"ガツ", nullptr, kMost, nullptr, nullptr, u"シガツ", u"シチガツ", u"クガツ"},
    {u"時", u"ジ", nullptr, kMost, nullptr, nullptr, u"ヨジ", u"シチジ", u"クジ"},
    {u"時間", u"ジカン", nullptr, kMost, nullptr, nullptr, u"ヨジカン", nullptr, u"クジカン"},
    {u"日", u"ニチ", nullptr, kMost, nullptr, nullptr, u"ヨッカ", u"シチニチ", u"クニチ"},
    {u"日間", u"ニチカン", nullptr, kMost, nullptr, nullptr, u"ヨッカカン"},
    {u"つ", u"ツ"},
    // Units in Latin letters and signs.
    {u"km", u"キロメートル", u"キロメートル", kKilo},
    {u"kg", u"キログラム", u"キログラム", kKilo},
    {u"kW", u"キロワット", u"キロワット", kKilo},
    {u"kWh", u"キロワットアワー", u"キロワットアワー", kKilo},
    {u"kHz", u"キロヘルツ", u"キロヘルツ", kKilo},
    {u"KB", u"キロバイト", u"キロバイト", kKilo},
    {u"kB", u"キロバイト", u"キロバイト", kKilo},
    {u"kcal", u"キロカロリー", u"キロカロリー", kKilo},
    {u"cm", u"センチメートル", u"センチメートル"},
    {u"cc", u"シーシー", u"シーシー", kTen},
    {u"Hz", u"ヘルツ", u"ヘルツ", kTen},
    {u"TB", u"テラバイト", u"テラバイト", kTen},
    {u"m", u"メートル"},
    {u"mm", u"ミリメートル"},
    {u"mg", u"ミリグラム"},
    {u"mL", u"ミリリットル"},
    {u"ml", u"ミリリットル"},
    {u"ms", u"ミリビョー"},
    {u"mA", u"ミリアンペア"},
    {u"mAh", u"ミリアンペアアワー"},
    {u"g", u"グラム"},
    {u"L", u"リットル"},
    {u"l", u"リットル"},
    {u"MB", u"メガバイト"},
    {u"GB", u"ギガバイト"},
    {u"MHz", u"メガヘルツ"},
    {u"GHz", u"ギガヘルツ"},
    {u"Mbps", u"メガビーピーエス"},
    {u"Gbps", u"ギガビーピーエス"},
    {u"W", u"ワット"},
    {u"V", u"ボルト"},
    {u"A", u"アンペア"},
    {u"dB", u"デシベル"},
    {u"℃", u"ド"},
    {u"°C", u"ド"},
    {u"°", u"ド"},
    {u"㎞", u"キロメートル", u"キロメートル", kKilo},
    {u"㎏", u"キログラム", u"キログラム", kKilo},
    {u"㎝", u"センチメートル", u"センチメートル"},
    {u"㎜", u"ミリメートル"},
    {u"㎖", u"ミリリットル"},
    {u"ℓ", u"リットル"},
    {u"㍑", u"リットル"},
    {u"㎡", u"ヘーホーメートル"},
    {u"m²", u"ヘーホーメートル"},
    {u"m2", u"ヘーホーメートル"},
};

// Whole readings that no rule gives.
struct Special {
    const char16_t* key;
    int value;
    const char16_t* reading;
};
// Matched on the whole value, so 2人 is フタリ while 12人 goes through the rules to ジュー, ニニン. A hit
// replaces the entire reading, counter included. 1日 is handled in japaneseWithCounter, because its
// reading depends on whether a month came before.
const Special kSpecials[] = {
    {u"人", 1, u"ヒトリ"},         {u"人", 2, u"フタリ"},        {u"日", 2, u"フツカ"},
    {u"日", 3, u"ミッカ"},         {u"日", 5, u"イツカ"},        {u"日", 6, u"ムイカ"},
    {u"日", 7, u"ナノカ"},         {u"日", 8, u"ヨーカ"},        {u"日", 9, u"ココノカ"},
    {u"日", 10, u"トーカ"},        {u"日", 20, u"ハツカ"},       {u"日間", 1, u"イチニチ"},
    {u"日間", 2, u"フツカカン"},   {u"日間", 3, u"ミッカカン"},  {u"日間", 5, u"イツカカン"},
    {u"日間", 10, u"トーカカン"},  {u"歳", 20, u"ハタチ"},       {u"つ", 1, u"ヒトツ"},
    {u"日間", 6, u"ムイカカン"},   {u"日間", 7, u"ナノカカン"},  {u"日間", 8, u"ヨーカカン"},
    {u"日間", 9, u"ココノカカン"}, {u"日間", 20, u"ハツカカン"}, {u"才", 20, u"ハタチ"},
    {u"つ", 2, u"フタツ"},         {u"つ", 3, u"ミッツ"},        {u"つ", 4, u"ヨッツ"},
    {u"つ", 5, u"イツツ"},         {u"つ", 6, u"ムッツ"},        {u"つ", 7, u"ナナツ"},
    {u"つ", 8, u"ヤッツ"},         {u"つ", 9, u"ココノツ"},      {u"つ", 10, u"トー"},
};

const char* const kOnes[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                             "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                             "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit. The first two are blank because englishBelowThousand takes values
// under 20 from kOnes.
const char* const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                             "fifty", "sixty", "seventy", "eighty", "ninety"};
// The index is the number of three-digit groups to the right. The table's length limits
// englishCardinal to 36 digits.
const char* const kScales[] = {"",           "thousand",    "million",     "billion",
                               "trillion",   "quadrillion", "quintillion", "sextillion",
                               "septillion", "octillion",   "nonillion",   "decillion"};

QString englishBelowThousand(int v)
{
    // Expects 0..999. Zero gives an empty string, so callers deal with zero first. 342 becomes
    // three hundred forty-two.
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

// All zeros shrink to a single 0 while empty input stays empty, so callers can tell zero from no
// number: 007 gives 7, 000 gives 0.
std::string withoutLeadingZeros(const std::string& digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return digits.empty() ? std::string() : std::string("0");
    return digits.substr(first);
}

// Returns -1 for no digits, or for more than nine once leading zeros are gone. Nine digits fit an
// int, so stoi can't overflow. -1 matches no row of kSpecials and fails validMonthDay.
int smallValue(const std::string& digits)
{
    const std::string d = withoutLeadingZeros(digits);
    if (d.empty() || d.size() > 9)
        return -1;
    return std::stoi(d);
}

QString japaneseDigit(int digit)
{
    return digit >= 0 && digit <= 9 ? str(kDigits[digit]) : QString();
}

// Other characters are skipped and leading zeros are kept: 007 gives ゼロ, ゼロ, ナナ.
QStringList japaneseDigits(const std::string& digits)
{
    QStringList parts;
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            parts << str(kDigits[c - '0']);
    }
    return parts;
}

QStringList japaneseCardinal(const std::string& digits)
{
    const std::string d = withoutLeadingZeros(digits);
    if (d.empty())
        return {};
    if (d == "0")
        return {str(kDigits[0])};
    // Twenty-four digits fill the six groups; past that kBigUnits has no name for the top group.
    if (d.size() > std::size_t(4 * kBigUnitCount))
        return japaneseDigits(d); // beyond 垓 nobody reads a number as a whole
    QStringList parts;
    // Rounds up, so the leading group takes the one to four digits left over. 10234 makes two
    // groups: 1, read イチマン, then 0234, read ニヒャク, サンジュー, ヨン.
    const int groups = int((d.size() + 3) / 4);
    std::size_t pos = 0;
    for (int g = groups - 1; g >= 0; --g) {
        // What remains minus the 4 * g digits owed to later groups: for 10234, 5 - 0 - 4 = 1, then
        // 5 - 1 - 0 = 4.
        const std::size_t len = d.size() - pos - std::size_t(4 * g);
        const int v = std::stoi(d.substr(pos, len));
        pos += len;
        // A zero group is silent together with its unit, so 100000000 is just イチオク. Skipping it
        // also keeps group.back() below from meeting an empty list.
        if (v == 0)
            continue;
        QStringList group = groupParts(v, g > 0);
        if (g > 0)
            group.back() = withBigUnit(group.back(), g);
        parts << group;
    }
    return parts;
}

namespace {

bool isLatin(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The counters' keys with their lengths, measured once: numbers are read before every line.
const std::vector<QStringView>& counterKeys()
{
    // Keeps the order of kCounters, which counterOf relies on to turn a position back into a row.
    // The views point at string literals, so they stay valid.
    static const std::vector<QStringView> keys = [] {
        std::vector<QStringView> made;
        for (const Counter& c : kCounters)
            made.emplace_back(c.key);
        return made;
    }();
    return keys;
}

// Needs an exact match. On nullptr the callers fall back to the counter's written text.
const Counter* counterOf(QStringView key)
{
    const std::vector<QStringView>& keys = counterKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (key == keys[i])
            return &kCounters[i];
    }
    return nullptr;
}

} // namespace

// Returns the length in UTF-16 units of the longest counter that text starts with, or 0. In 分間
// both 分 and 分間 match, and 分間 wins.
int japaneseCounterLength(QStringView text)
{
    int best = 0;
    if (text.isEmpty())
        return 0;
    for (const QStringView key : counterKeys()) {
        // A key no longer than the best so far can't improve the result, and the first-character
        // test spares a full comparison.
        if (key.front() != text.front() || key.size() <= best || !text.startsWith(key))
            continue;
        // A unit letter is not the start of a longer Latin word: 5m but not 5min, nor 5W1H.
        if (isLatin(key.back()) && key.size() < text.size() &&
            (isLatin(text[key.size()]) || isDigit(text[key.size()])))
            continue;
        // m2 gets here although m doesn't: the key m is refused because a digit follows it, while
        // m2 ends in a digit and skips the Latin check.
        best = int(key.size());
    }
    return best;
}

// Reads the number, then fits its last piece to the counter. With an unknown counter or no digits,
// the counter's own text is added as a separate piece. afterMonth matters for 1日 alone.
QStringList japaneseWithCounter(const std::string& digits, QStringView counter, bool afterMonth)
{
    const Counter* found = counterOf(counter);
    QStringList parts = japaneseCardinal(digits);
    if (!found || parts.isEmpty())
        return parts << counter.toString();
    const Counter& c = *found;
    // This is -1 for numbers of more than nine digits, which therefore match no special reading
    // and take the rules below.
    const int value = smallValue(digits);
    if (value == 1 && counter == u"日")
        return {str(afterMonth ? u"ツイタチ" : u"イチニチ")};
    // These must come before the rules, which would turn 20日 into ニジューニチ instead of ハツカ.
    for (const Special& s : kSpecials) {
        if (s.value == value && counter == QStringView(s.key))
            return {str(s.reading)};
    }
    // From here on just the last piece changes, so 21本 is ニジュー, イッポン.
    QString& last = parts.back();
    // True when the counter has a ッ form, its gemOn set includes this number and the last piece
    // has this ending. Testing the ending covers multiples too: 20個 is ニジュッコ.
    const auto takes = [&](unsigned char which, const char16_t* ending) {
        return c.gem && (c.gemOn & which) && last.endsWith(QStringView(ending));
    };
    // Comparing the whole piece limits these to a final 4, 7 or 9: 4円 is ヨエン, but 40円 stays
    // ヨンジューエン. The chain applies one rule at most, with base as the last resort.
    if (last == u"ヨン" && c.four)
        last = str(c.four);
    else if (last == u"ナナ" && c.seven)
        last = str(c.seven);
    else if (last == u"キュー" && c.nine)
        last = str(c.nine);
    else if (takes(kOne, u"イチ") || takes(kEight, u"ハチ") || takes(kSix, u"ロク") ||
             takes(kTen, u"ジュー") || takes(kHundred, u"ヒャク") || takes(kHundred, u"ビャク") ||
             takes(kHundred, u"ピャク"))
        last = last.chopped(1) + u'ッ' + str(c.gem);
    else if (c.afterSan && last == u"サン")
        last += str(c.afterSan);
    else if (c.afterN && (last.endsWith(u"セン") || last.endsWith(u"ゼン") || last.endsWith(u"マン")))
        last += str(c.afterN);
    else
        last += str(c.base);
    return parts;
}

// 何 ends in ン, so the form after セン and マン is preferred, then the one after サン, then base: 何本 is
// ナンボン, 何階 ナンガイ, 何個 ナンコ.
QStringList japaneseHowMany(QStringView counter)
{
    const Counter* c = counterOf(counter);
    if (!c)
        return {str(u"ナン") + counter.toString()};
    return {str(u"ナン") + str(c->afterN ? c->afterN : c->afterSan ? c->afterSan : c->base)};
}

namespace {

// The decimal point after a number: 1.5 イッテンゴ, 8.5 ハッテンゴ, 10.5 ジュッテンゴ.
void addPoint(QStringList* parts)
{
    // Needs a non-empty list. The ッ form is merged into the last piece, while other endings get テン
    // as a piece of its own: 2.5 starts with ニ, テン.
    QString& last = parts->back();
    if (last.endsWith(u"イチ") || last.endsWith(u"ハチ") || last.endsWith(u"ジュー"))
        last = last.chopped(1) + str(u"ッテン");
    else
        *parts << str(u"テン");
}

} // namespace

QStringList japaneseDecimal(const std::string& whole, const std::string& fraction, QStringView counter)
{
    const std::string w = withoutLeadingZeros(whole);
    // A whole part of 0 is read レイ here, where japaneseCardinal would say ゼロ: 0.5 is レイ, テン, ゴ.
    QStringList parts = w == "0" || w.size() < whole.size() ? QStringList{str(u"レイ")} : japaneseCardinal(w);
    // An empty whole part has to leave here, because addPoint calls back().
    if (parts.isEmpty())
        return parts;
    addPoint(&parts);
    // Digits after the point are read singly, so their zeros are spoken: 3.05 is サン, テン, ゼロ, ゴ.
    parts << japaneseDigits(fraction);
    if (!counter.isEmpty()) {
        // After a decimal the counter keeps its plain sound: 2.5倍 ニテンゴバイ.
        const Counter* c = counterOf(counter);
        parts.back() += c ? str(c->base) : counter.toString();
    }
    return parts;
}

QStringList japaneseTime(const std::string& hours, const std::string& minutes, const std::string& seconds)
{
    QStringList parts = japaneseWithCounter(hours, u"時");
    // 9:00 is クジ: no minutes are said unless seconds follow.
    if (smallValue(minutes) > 0 || !seconds.empty())
        parts << japaneseWithCounter(minutes, u"分");
    // With seconds present, zero minutes are spoken as well: 9:00:15 is クジ, ゼロフン, ジュー, ゴビョー.
    if (!seconds.empty())
        parts << japaneseWithCounter(seconds, u"秒");
    return parts;
}

QStringList japaneseDate(const std::string& year, const std::string& month, const std::string& day)
{
    // Empty fields are left out, so a year alone or a month and day work too. A month makes the
    // first day ツイタチ; without one it is イチニチ. Leading zeros don't matter: 03 and 3 both give サンガツ.
    QStringList parts;
    if (!year.empty())
        parts << japaneseWithCounter(year, u"年");
    if (!month.empty())
        parts << japaneseWithCounter(month, u"月");
    if (!day.empty())
        parts << japaneseWithCounter(day, u"日", !month.empty());
    return parts;
}

QStringList japaneseFraction(const std::string& numerator, const std::string& denominator)
{
    // The denominator is said first and carries ブンノ: 3/4 is ヨンブンノ, サン. If either side has no
    // digits the result is empty.
    QStringList below = japaneseCardinal(denominator);
    const QStringList above = japaneseCardinal(numerator);
    if (below.isEmpty() || above.isEmpty())
        return {};
    below.back() += str(u"ブンノ");
    return below << above;
}

QStringList japanesePhoneDigits(const std::string& digits)
{
    // Said one by one, ニ and ゴ are drawn out to a full beat as the other digits have.
    static const char16_t* const kPhone[] = {u"ゼロ", u"イチ", u"ニー", u"サン", u"ヨン",
                                             u"ゴー", u"ロク", u"ナナ", u"ハチ", u"キュー"};
    // The digits are joined into one piece, unlike in japaneseDigits: 03 is ゼロサン. Without digits
    // the list is empty, rather than holding an empty word.
    QString word;
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            word += str(kPhone[c - '0']);
    }
    return word.isEmpty() ? QStringList{} : QStringList{word};
}

// No year is known here, so February allows 29 days. The month is tested first because it guards
// the array index.
bool validMonthDay(int month, int day)
{
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

namespace {

// Digits parted by one kind of sign: 2023/12/25, 03-1234-5678, 10:30.
struct DigitRun {
    std::vector<std::string> groups;
    char16_t sign = 0; // 0: one group only
    // Index just past the last digit read. A sign with no digit after it stays outside.
    qsizetype end = 0;
};

// Collects up to five digit groups joined by one and the same sign. A sign is consumed only when a
// digit follows, so groups after the first are never empty; the first is empty if pos isn't on a
// digit. 2024-03-01 gives 2024, 03 and 01, leading zeros kept.
DigitRun scanDigits(QStringView text, qsizetype pos)
{
    DigitRun run;
    qsizetype i = pos;
    while (true) {
        std::string group;
        while (i < text.size() && isDigit(text[i]))
            group += char(text[i++].unicode());
        run.groups.push_back(group);
        run.end = i;
        // The test of i + 1 also keeps the reads of text[i] below within the text. A sixth group
        // is left unread.
        if (run.groups.size() == 5 || i + 1 >= text.size() || !isDigit(text[i + 1]))
            break;
        // ー stands for a hyphen in phone numbers typed in kana mode.
        const char16_t sign = text[i] == u'ー' ? u'-' : text[i].unicode();
        if (!QStringView(u":/-.").contains(QChar(sign)) || (run.sign && run.sign != sign))
            break; // 9:00-17:00 is two runs
        run.sign = sign;
        ++i;
    }
    return run;
}

int value(const std::string& digits)
{
    return smallValue(digits);
}

bool startsWithAny(QStringView text, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* w : words) {
        if (text.startsWith(QStringView(w)))
            return true;
    }
    return false;
}

// "(水)" after a date: the weekday said in full; its length, 0 when none.
qsizetype weekdayAt(QStringView text, QStringList* words)
{
    // The length is tested first so that text[1] and text[2] exist. The returned 3 covers both
    // brackets, and a null words just measures.
    const int day = text.size() < 3 ? -1 : NumberWords::weekdayOf(text[1]);
    if (day < 0 || text[0] != u'(' || text[2] != u')')
        return 0;
    if (words)
        *words << NumberWords::weekdayName(day);
    return 3;
}

// The kinds of written numbers a range can join.
enum class Form { None, Time, Date, MonthDay, Other };

// A written number's groups of digits and what stands around them.
struct Written {
    // The whole text, so that form readers can look back before pos. This and g refer to data held
    // by readForm and its caller, so a Written must not outlive that call.
    QStringView text;
    qsizetype pos;
    const std::vector<std::string>& g;
    QStringView after; // the text after the number
    bool afterLatin;   // a Latin word just before it: v1.2.3, TEL03-1234-5678
};

// 2023/12/25, 2023.12.25, 2024-03-01: a year, a month and a day.
bool fullDate(const Written& w, QStringList* words)
{
    // A four-digit first group tells a date from a version such as 1.2.3. Words are added only
    // once every test has passed, so a caller can try another form after false.
    const std::vector<std::string>& g = w.g;
    if (g.size() != 3 || g[0].size() != 4 || g[1].size() > 2 || g[2].size() > 2 ||
        !validMonthDay(value(g[1]), value(g[2])))
        return false;
    *words << japaneseDate(g[0], g[1], g[2]);
    return true;
}

// 10:30 and 10:30:15 as times, 3:1 as a ratio or a score.
Form timeOrRatio(const Written& w, QStringList* words)
{
    const std::vector<std::string>& g = w.g;
    const std::size_t n = g.size();
    // Without a third group s is 0 and passes the range test.
    const int h = value(g[0]), m = value(g[1]), s = n > 2 ? value(g[2]) : 0;
    if (n <= 3 && g[0].size() <= 2 && g[1].size() == 2 && (n < 3 || g[2].size() == 2) && h <= 24 && m <= 59 &&
        s <= 59) {
        *words << japaneseTime(g[0], g[1], n > 2 ? g[2] : std::string());
        return Form::Time;
    }
    // Times are tried first, so 16:10 is read as a time, while 16:9, with one digit after the
    // colon, is a ratio. 30:05 is neither: 30 is too large for an hour and the leading zero rules
    // out a ratio.
    if (n == 2 && (g[1].size() == 1 || g[1][0] != '0')) {
        // A ratio or a score: 3:1 サンタイイチ.
        *words << japaneseCardinal(g[0]) << str(u"タイ") << japaneseCardinal(g[1]);
        return Form::Other;
    }
    return Form::None;
}

// 2023.12.25 as a date, 1.2.3 as a version or an address of the net.
Form dottedForm(const Written& w, QStringList* words)
{
    // The date has to be tried first, or 2023.12.25 would be read as three numbers joined by
    // points.
    if (fullDate(w, words))
        return Form::Date;
    const std::size_t n = w.g.size();
    if (n < 3)
        return Form::None; // a decimal
    // イッテン ニテン サン.
    for (std::size_t i = 0; i < n; ++i) {
        // Each part is a whole number, not single digits: 1.12.3 is イッテン, ジュー, ニ, テン, サン.
        QStringList part = japaneseCardinal(w.g[i]);
        if (i + 1 < n)
            addPoint(&part);
        *words << part;
    }
    return Form::Other;
}

// 2023/12/25 and 12/25 as dates; 1/2 as a fraction where the words around say an amount.
Form slashedForm(const Written& w, QStringList* words)
{
    const std::vector<std::string>& g = w.g;
    // Three parts are a date or nothing; there is no fallback to a fraction.
    if (g.size() == 3)
        return fullDate(w, words) ? Form::Date : Form::None;
    if (g.size() != 2 || g[0].size() > 3 || g[1].size() > 3)
        return Form::None;
    // 1/2 fits both a date and a fraction, so the surrounding words decide: alone it is イチガツ, フツカ,
    // but after 約 or before の人 it is ニブンノ, イチ.
    const bool amount =
        (w.pos > 0 && w.text[w.pos - 1] == u'約') ||
        startsWithAny(w.after,
                      {u"の確率", u"の人",   u"の量",   u"の大きさ", u"の長さ", u"の時間", u"の値段",
                       u"の価格", u"の割合", u"の面積", u"の距離",   u"の重さ", u"の速さ", u"の力",
                       u"の数",   u"の額",   u"の費用", u"の世帯",   u"の住民", u"の社員", u"の学生",
                       u"以上",   u"以下",   u"未満",   u"程度",     u"ほど",   u"くらい", u"ぐらい",
                       u"倍",     u"に減",   u"に増",   u"になっ",   u"になる", u"に縮",   u"を占め"});
    if (!amount && validMonthDay(value(g[0]), value(g[1]))) {
        *words << japaneseDate({}, g[0], g[1]);
        return Form::MonthDay;
    }
    // Denominators 0 and 1 are not read as fractions. Without an amount word 15/20 is left unread
    // too, being no valid month and day.
    if (amount && value(g[1]) > 1) {
        *words << japaneseFraction(g[0], g[1]);
        return Form::Other;
    }
    return Form::None;
}

// A block address: 1-2-3 イチノ ニノ サン; two numbers only after a place (本町3-5).
Form blockAddress(const Written& w, QStringList* words)
{
    const std::vector<std::string>& g = w.g;
    const std::size_t n = g.size();
    // A pair such as 3-5 needs an accepted place character just before it, while three numbers
    // stand on their own.
    const bool place = w.pos > 0 && NumberWords::endsPlace(w.text[w.pos - 1], NumberWords::PlaceUse::Address);
    if ((n != 3 && !(n == 2 && place)) || g[0][0] == '0')
        return Form::None;
    for (std::size_t i = 0; i < n; ++i) {
        QStringList part = japaneseCardinal(g[i]);
        if (part.isEmpty())
            return Form::None;
        if (i + 1 < n)
            part.back() += str(u"ノ");
        *words << part;
    }
    return Form::Other;
}

// 03-1234-5678 and 〒100-0001 digit by digit, 2024-03-01 as a date, 1-2-3 as a block address.
Form hyphenedForm(const Written& w, QStringList* words)
{
    const std::vector<std::string>& g = w.g;
    const std::size_t n = g.size();
    // The order of the tests below matters. The phone test precedes the Latin check so that
    // TEL03-1234-5678 gets through, and the four-digit year test precedes the block address so
    // that 2024-13-01 is left unread instead of being read as an address.
    std::size_t digits = 0;
    for (const std::string& group : g)
        digits += group.size();
    // 03-1234-5678 has 2 + 4 + 4 = 10 digits, and 090-1234-5678 has 11.
    if (g[0][0] == '0' && n == 3 && (digits == 10 || digits == 11)) {
        for (std::size_t i = 0; i < n; ++i)
            *words << japanesePhoneDigits(g[i]) << (i + 1 < n ? str(u"ノ") : QString());
        // The last group added an empty string in place of ノ, which would otherwise stay in the
        // list as a word.
        words->removeAll(QString());
        return Form::Other;
    }
    if (w.afterLatin)
        return Form::None;
    const qsizetype pos = w.pos;
    // The mark may touch the number or stand one space before it, and the word may be anywhere in
    // the eight characters before. Near the start of the text that window shrinks to pos
    // characters.
    const bool postal =
        (pos > 0 && w.text[pos - 1] == u'〒') ||
        (pos > 1 && w.text[pos - 1] == u' ' && w.text[pos - 2] == u'〒') ||
        w.text.mid(std::max<qsizetype>(0, pos - 8), std::min<qsizetype>(pos, 8)).contains(u"郵便番号");
    if (postal && n == 2 && g[0].size() == 3 && g[1].size() == 4) {
        *words << japanesePhoneDigits(g[0]) << str(u"ノ") << japanesePhoneDigits(g[1]);
        return Form::Other;
    }
    if (g[0].size() == 4 && n == 3)
        return fullDate(w, words) ? Form::Date : Form::None;
    return blockAddress(w, words);
}

// One written number at pos, before any range: its form, length and words.
Form readForm(QStringView text, qsizetype pos, qsizetype* end, QStringList* words, bool inRange = false)
{
    // Inside a longer run of digits and signs ("12/25/2024"), or after a Latin word ("v1.2.3"),
    // where only a phone number stands on its own (TEL03-1234-5678).
    bool afterLatin = false;
    // inRange skips these tests because the second half of 9:00-17:00 follows a digit and a
    // hyphen, which would otherwise mark it as the tail of a longer run.
    if (pos > 0 && !inRange) {
        const QChar before = text[pos - 1];
        if (isDigit(before))
            return Form::None;
        if (QStringView(u":/.-").contains(before) && pos > 1 && isDigit(text[pos - 2]))
            return Form::None;
        afterLatin = isLatin(before);
    }
    const DigitRun run = scanDigits(text, pos);
    // A single group has no sign and is not a written form. After a Latin word just hyphened runs
    // go on, for hyphenedForm to sort out.
    if (run.groups.size() < 2 || !run.sign || (afterLatin && run.sign != u'-'))
        return Form::None;
    const QStringView after = text.mid(run.end);
    if (!after.isEmpty() && (isLatin(after[0]) || isDigit(after[0])))
        return Form::None;
    // Here the run goes on with a sign that scanDigits didn't join, so reading its first part
    // would split it. The hyphen is not tested, which lets 9:00-17:00 yield its first half.
    if (!after.isEmpty() && QStringView(u":/.").contains(after[0]) && after.size() > 1 && isDigit(after[1]))
        return Form::None;
    *end = run.end;
    // end is already set even if the form reader then refuses, so callers must check the returned
    // form before using it.
    const Written w{text, pos, run.groups, after, afterLatin};
    switch (run.sign) {
    case u':':
        return timeOrRatio(w, words);
    case u'.':
        return dottedForm(w, words);
    case u'/':
        return slashedForm(w, words);
    case u'-':
        return hyphenedForm(w, words);
    default:
        return Form::None;
    }
}

} // namespace

// Returns the words and the number of characters from pos they cover, or a default Formatted when
// no form fits. Both halves of a range must have the same form: 9:00-12/25 gives just the time and
// stops before the hyphen.
Formatted japaneseFormatted(QStringView text, qsizetype pos)
{
    Formatted out;
    qsizetype end = pos;
    const Form form = readForm(text, pos, &end, &out.words);
    if (form == Form::None || out.words.isEmpty())
        return {};
    // The weekday stands before the range sign, so it has to be consumed before text[end] is
    // tested, as in 12/25(水)〜.
    if (form == Form::Date || form == Form::MonthDay)
        end += weekdayAt(text.mid(end), &out.words);
    // A range of the same form: 9:00～17:00 クジカラ ジューシチジ; 9:00～ alone is クジカラ.
    if (form != Form::Other && end < text.size() && QStringView(u"~〜-–").contains(text[end])) {
        // Kept apart from out.words so that a second half of another form can be dropped without a
        // trace.
        QStringList second;
        qsizetype secondEnd = end + 1;
        if (end + 1 < text.size() && isDigit(text[end + 1])) {
            if (readForm(text, end + 1, &secondEnd, &second, true) == form) {
                out.words.back() += str(u"カラ");
                out.words << second;
                end = secondEnd;
                if (form == Form::Date || form == Form::MonthDay)
                    end += weekdayAt(text.mid(end), &out.words);
            }
        } else if (text[end] != u'-' && text[end] != u'–') {
            // For an open range secondEnd is still end + 1, so just the sign is consumed. A hyphen
            // or dash with no digit after it is left unread.
            out.words.back() += str(u"カラ");
            end = secondEnd;
        }
    }
    out.length = int(end - pos);
    return out;
}

bool isKanjiNumeral(QChar c)
{
    return QStringView(u"〇零一二三四五六七八九十百千万億兆京垓").contains(c);
}

// Converts kanji, ASCII or mixed numerals to ASCII digits; an empty string means that the text
// can't be read as a number. Small units add up in sub until a big unit closes the group. In 3万5千,
// 万 stores 3 in group 1, 千 makes sub 5000, and the result is 35000.
std::string fromKanji(QStringView text)
{
    // A character's index here is its digit value, so the order must not change.
    static const QStringView kDigitChars(u"〇一二三四五六七八九");
    std::array<long long, kBigUnitCount> groups{};
    // Big units must get strictly smaller: 1億2万 passes and 1万2億 fails. Starting one above the
    // largest index lets any unit come first.
    int lastBig = kBigUnitCount;
    long long sub = 0;
    std::string pending; // digits not yet multiplied by a unit
    bool anyUnit = false;
    // The result for text without units, where leading zeros are kept: 〇九〇 gives 090.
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
        // Skips the comma in 1,500万. A comma with no digits waiting falls through, matches no unit
        // and fails.
        if (c == u',' && !pending.empty())
            continue;
        anyUnit = true;
        // -1 means that no digits stood before the unit. More than four digits become 100000,
        // which the limits below reject, so stoll never gets a string long enough to overflow.
        const long long value = pending.empty() ? -1 : (pending.size() > 4 ? 100000 : std::stoll(pending));
        pending.clear();
        const int small = c == u'十' ? 10 : c == u'百' ? 100 : c == u'千' ? 1000 : 0;
        if (small) {
            // A small unit takes a value up to 9, and no digit counts as one: 百二十 is 1 * 100 + 2 *
            // 10 = 120.
            if (value > 9)
                return {};
            sub += (value < 0 ? 1 : value) * small;
            continue;
        }
        const int big = c == u'万'   ? 1
                        : c == u'億' ? 2
                        : c == u'兆' ? 3
                        : c == u'京' ? 4
                        : c == u'垓' ? 5
                                     : 0;
        if (!big || big >= lastBig)
            return {};
        // Digits left before the big unit join the small units: in 百二十三万, 120 + 3 = 123. A bare 万
        // counts as one.
        long long v = sub + (value < 0 ? 0 : value);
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
    // The length is checked before stoll, as the final digits have not passed the limit in the
    // loop.
    if (pending.size() > 4)
        return {};
    groups[0] = sub + (pending.empty() ? 0 : std::stoll(pending));
    if (groups[0] > 9999)
        return {};
    std::string out;
    for (int g = kBigUnitCount - 1; g >= 0; --g) {
        // Groups above the first non-zero one are skipped and those after it are padded to four
        // digits: 一億二 gives 1, 0000, 0002, or 100000002. No group exceeds 9999, so 4 - part.size()
        // can't wrap around.
        if (out.empty()) {
            if (groups[std::size_t(g)])
                out = std::to_string(groups[std::size_t(g)]);
        } else {
            std::string part = std::to_string(groups[std::size_t(g)]);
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
    // Rounds up, so the first group has one to three digits: 1002003 splits into 1, 002 and 003,
    // read one million two thousand three.
    const std::size_t groups = (d.size() + 2) / 3;
    if (groups > std::size(kScales))
        return englishDigits(d);
    QStringList words;
    std::size_t pos = 0;
    for (std::size_t g = groups; g-- > 0;) {
        const std::size_t len = d.size() - pos - 3 * g;
        const int v = std::stoi(d.substr(pos, len));
        pos += len;
        // A zero group drops its scale word as well, so 1000005 is one million five.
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
    // Just the last word changes, and it may follow a space or a hyphen: twenty-one becomes
    // twenty-first. With neither, both searches give -1 and cut is 0.
    const qsizetype cut = std::max(w.lastIndexOf(QLatin1Char(' ')), w.lastIndexOf(QLatin1Char('-'))) + 1;
    const QString last = w.mid(cut);
    for (const auto& [from, to] : kIrregular) {
        if (last == QLatin1String(from))
            return w.left(cut) + QLatin1String(to);
    }
    // Handles the tens, as in twenty to twentieth.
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
    // The -1 from smallValue also lands here, so empty or very long input takes the cardinal
    // reading.
    if (year < 1000 || year > 9999)
        return englishCardinal(digits);
    const int high = year / 100, low = year % 100;
    // Catches the first nine years of a millennium. 1905 passes on, since 1905 % 1000 is 905, and
    // becomes nineteen oh five.
    if (year % 1000 < 10 && year % 1000 > 0 && high % 10 == 0)
        return englishCardinal(std::to_string(year)); // 2005: two thousand five
    // 1900 is nineteen hundred, while 2000 is two thousand.
    if (low == 0)
        return year % 1000 == 0 ? englishCardinal(std::to_string(year))
                                : englishBelowThousand(high) + QStringLiteral(" hundred");
    if (low < 10)
        return englishBelowThousand(high) + QStringLiteral(" oh ") + englishBelowThousand(low);
    // Two halves read as separate numbers: 1987 is nineteen eighty-seven, 2010 is twenty ten.
    return englishBelowThousand(high) + QLatin1Char(' ') + englishBelowThousand(low);
}

QString englishMonth(int month)
{
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(kMonths[month - 1]) : QString();
}

// Hands the numbers to the fields in the order the context names. The count must match exactly; on
// failure no field is written. Fields the context lacks keep what the caller put there, so DateMd
// leaves year untouched. The values themselves are not checked for range.
bool splitDate(const std::vector<std::string>& numbers, ReadingContext context, std::string* year,
               std::string* month, std::string* day)
{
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
