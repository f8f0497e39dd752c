// SPDX-License-Identifier: GPL-3.0-or-later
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

// A counter that may follow a number ("本", "日", "行目", and units: "kg",
// "%", "℃"); the length of the longest counter at the start of text, 0 when
// none. A unit in Latin letters does not run on into more letters or digits.
int japaneseCounterLength(QStringView text);
// The number read with its counter: ("3", "本") -> "サンボン". `afterMonth`
// picks the date reading of 1日 (ツイタチ).
QStringList japaneseWithCounter(const std::string& digits, QStringView counter, bool afterMonth = false);

// 何 with a counter: "本" -> {"ナンボン"}, "階" -> {"ナンガイ"}.
QStringList japaneseHowMany(QStringView counter);
// A decimal with an optional counter after it: ("1", "5", "L") -> {"イッテン", "ゴリットル"};
// a leading zero or 0 is レイ.
QStringList japaneseDecimal(const std::string& whole, const std::string& fraction, QStringView counter = {});

// Times, dates and fractions as Japanese says them: ("9", "05", "") -> クジ ゴフン
// (no minutes for 00); a date from the year down, any part may be empty, 1日
// after a month is ツイタチ; ("1", "2") -> ニブンノ イチ.
QStringList japaneseTime(const std::string& hours, const std::string& minutes, const std::string& seconds);
QStringList japaneseDate(const std::string& year, const std::string& month, const std::string& day);
QStringList japaneseFraction(const std::string& numerator, const std::string& denominator);
// Digits said one by one as in phone numbers and postal codes: "025" -> {"ゼロニーゴー"}.
QStringList japanesePhoneDigits(const std::string& digits);
bool validMonthDay(int month, int day); // February has 29 days

// A number written in one of the forms of everyday text, starting at `pos`:
// a time (10:30) and a range of times (9:00～17:00), a date (2023/12/25,
// 2024-03-01, 2023.12.25, 12/25 with its weekday "(水)"), a fraction where the
// words after it speak of an amount (1/2の確率), a phone number
// (03-1234-5678), a postal code after 〒, an address (1-2-3), a version
// (1.2.3) and a ratio (3:1). The words are empty and the length 0 when the text is none of these.
struct Formatted {
    int length = 0;
    QStringList words;
};
Formatted japaneseFormatted(QStringView text, qsizetype pos);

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
