#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

enum class ReadingContext;

// Numbers read aloud: Japanese in katakana with the sound changes of counters,
// English in words. A number is a string of decimal digits, so any size works.
namespace Numbers {

// "1234" -> {"セン", "ニヒャク", "サンジュー", "ヨン"}; groups of 万, 億, 兆, 京 and 垓,
// digit by digit beyond them. Leading zeros are dropped ("0" -> ゼロ).
QStringList japaneseCardinal(const std::string& digits);
// One katakana word per digit: "105" -> {"イチ", "ゼロ", "ゴ"}.
QStringList japaneseDigits(const std::string& digits);
QString japaneseDigit(int digit);

// A counter that may follow a number ("本", "日", "行目"); the length of the
// longest counter at the start of text, 0 when none.
int japaneseCounterLength(QStringView text);
// The number read with its counter: ("3", "本") -> "サンボン". `afterMonth`
// picks the date reading of 1日 (ツイタチ).
QStringList japaneseWithCounter(const std::string& digits, QStringView counter, bool afterMonth = false);

// Kanji numerals and digits mixed ("三百", "1万5千", "二〇二四") to digits;
// empty when the text is not a number.
std::string fromKanji(QStringView text);
bool isKanjiNumeral(QChar c);

// English words: "1234" -> "one thousand two hundred thirty-four".
QString englishCardinal(const std::string& digits);
QString englishOrdinal(const std::string& digits);
QString englishDigits(const std::string& digits);
// "2024" -> "twenty twenty-four", "2005" -> "two thousand five".
QString englishYear(const std::string& digits);
QString englishMonth(int month); // empty outside 1..12

// "000123" -> "123"; "" stays "".
std::string withoutLeadingZeros(const std::string& digits);
// Small values for dates and times; -1 when too long or empty.
int smallValue(const std::string& digits);

// Puts the numbers of a date into year, month and day in the order the
// context names; false when their count does not fit it.
bool splitDate(const std::vector<std::string>& numbers, ReadingContext context, std::string* year,
               std::string* month, std::string* day);

} // namespace Numbers
