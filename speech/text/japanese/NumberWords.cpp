// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/NumberWords.h"

#include <iterator>

namespace NumberWords {
namespace {

struct PlaceEnd {
    char16_t c;
    bool hyphen;  // PlaceUse::Hyphen
    bool address; // PlaceUse::Address
};
// The two users have grown apart: 番地2-3 is a block only to the reader's
// hyphen, 3丁5-2 only to the address form.
constexpr PlaceEnd kPlaceEnds[] = {
    {u'区', true, true}, {u'町', true, true}, {u'村', true, true},  {u'市', true, true},
    {u'郡', true, true}, {u'目', true, true}, {u'地', true, false}, {u'丁', false, true},
};

struct Weekday {
    char16_t kanji;
    const char16_t* reading;
};
constexpr Weekday kWeekdayTable[kWeekdays] = {
    {u'月', u"ゲツ"}, {u'火', u"カ"}, {u'水', u"スイ"}, {u'木', u"モク"},
    {u'金', u"キン"}, {u'土', u"ド"}, {u'日', u"ニチ"},
};

constexpr Currency kCurrencies[] = {
    {u'$', u"ドル"},
    {u'¥', u"エン"},
    {u'€', u"ユーロ"},
    {u'£', u"ポンド"},
};

} // namespace

bool endsPlace(QChar c, PlaceUse use)
{
    for (const PlaceEnd& p : kPlaceEnds) {
        if (p.c == c.unicode())
            return use == PlaceUse::Hyphen ? p.hyphen : p.address;
    }
    return false;
}

int weekdayOf(QChar c)
{
    for (int day = 0; day < kWeekdays; ++day) {
        if (kWeekdayTable[day].kanji == c.unicode())
            return day;
    }
    return -1;
}

QString weekdayShort(int day)
{
    return QString::fromUtf16(kWeekdayTable[day].reading);
}

QString weekdayName(int day)
{
    return weekdayShort(day) + QStringLiteral("ヨービ");
}

const Currency* currencyOf(QChar sign)
{
    // Text normalisation leaves the full-width yen as it is.
    const char16_t c = sign == u'￥' ? u'¥' : sign.unicode();
    for (const Currency& currency : kCurrencies) {
        if (currency.sign == c)
            return &currency;
    }
    return nullptr;
}

const Currency* currencies(int* count)
{
    *count = int(std::size(kCurrencies));
    return kCurrencies;
}

} // namespace NumberWords
