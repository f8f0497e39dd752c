// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Words that stand next to numbers, looked up both by the Japanese reader
// and by the number forms of Numbers: the ends of place names before a
// block number, the weekdays and the currency signs. Each is kept here once.
namespace NumberWords {

// Who asks whether a place name ends before a number.
enum class PlaceUse {
    Hyphen,  // the reader's hyphen between block numbers (千代田区1-2-3 イチノ ニノ サン)
    Address, // the written address of Numbers (本町3-5 サンノ ゴ)
};
// True when c ends a place name after which numbers are a block address.
bool endsPlace(QChar c, PlaceUse use);

constexpr int kWeekdays = 7;
// The weekday a kanji names (月 0 ... 日 6); -1 for any other character.
int weekdayOf(QChar c);
// ゲツ, as in 月～金; with ヨービ the day's full name, as in 5日(月).
QString weekdayShort(int day);
QString weekdayName(int day);

// The currency a sign before an amount names ($100 ヒャクドル); ￥ is ¥.
// nullptr for any other character.
struct Currency {
    char16_t sign;
    const char16_t* name;
};
const Currency* currencyOf(QChar sign);
// The signs of currencies: those of the table, which are also punctuation
// marks said with their names.
const Currency* currencies(int* count);

} // namespace NumberWords
