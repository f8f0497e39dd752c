// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/Marks.h"

#include "speech/text/japanese/NumberWords.h"

#include <vector>

namespace Japanese {
namespace {

// Looks up how a character acts as a mark in a reading and what it is called. markOf scans one
// list in order, made on first use from this table followed by the currency signs of NumberWords,
// and returns a pointer into it. The first match wins, so an entry here hides a currency with the
// same sign or a later duplicate.
const Mark kMarks[] = {
    {u'、', Pause, u"テン"},
    {u',', Pause, u"カンマ"},
    {u'。', Period, u"マル"},
    {u'.', Period, u"ピリオド"},
    {u'!', Exclaim, u"ビックリマーク"},
    {u'?', Question, u"ハテナ"},
    {u';', Pause, u"セミコロン"},
    {u':', Blank, u"コロン"},
    {u'…', Pause, u"テンテン"},
    {u'‥', Pause, u"テンテン"},
    {u'「', Blank, u"カギカッコ"},
    {u'」', Blank, u"カギカッコトジ"},
    {u'『', Blank, u"ニジューカギカッコ"},
    {u'』', Blank, u"ニジューカギカッコトジ"},
    {u'(', Blank, u"カッコ"},
    {u')', Blank, u"カッコトジ"},
    {u'【', Blank, u"スミツキカッコ"},
    {u'】', Blank, u"スミツキカッコトジ"},
    {u'[', Blank, u"ダイカッコ"},
    {u']', Blank, u"ダイカッコトジ"},
    {u'{', Blank, u"チューカッコ"},
    {u'}', Blank, u"チューカッコトジ"},
    {u'〈', Blank, u"ヤマカッコ"},
    {u'〉', Blank, u"ヤマカッコトジ"},
    {u'《', Blank, u"ニジューヤマカッコ"},
    {u'》', Blank, u"ニジューヤマカッコトジ"},
    {u'・', Blank, u"ナカグロ"},
    {u'〜', Blank, u"ナミセン"},
    {u'~', Blank, u"チルダ"},
    {u'&', Said, u"アンド"},
    {u'+', Said, u"プラス"},
    {u'=', Said, u"イコール"},
    {u'@', Said, u"アットマーク"},
    {u'#', Said, u"シャープ"},
    {u'%', Said, u"パーセント"},
    {u'*', Blank, u"アスタリスク"},
    {u'/', Blank, u"スラッシュ"},
    {u'\\', Blank, u"バックスラッシュ"},
    {u'_', Blank, u"アンダーバー"},
    {u'|', Blank, u"タテセン"},
    {u'^', Blank, u"キャレット"},
    {u'`', Blank, u"バッククォート"},
    {u'"', Blank, u"ダブルクォーテーション"},
    {u'\'', Blank, u"アポストロフィ"},
    {u'<', Blank, u"ショーナリ"},
    {u'>', Blank, u"ダイナリ"},
    {u'-', Blank, u"ハイフン"},
    {u'※', Blank, u"コメジルシ"},
    {u'→', Blank, u"ヤジルシ"},
    {u'☆', Blank, u"ホシ"},
    {u'★', Blank, u"クロボシ"},
    {u'○', Blank, u"マル"},
    {u'●', Blank, u"クロマル"},
};

// The marks with the currency signs, which are said by their currency's name.
const std::vector<Mark>& marks()
{
    // Built once, even when several threads ask at the same time, and const afterwards: growing it
    // later could move the elements and leave the pointers markOf gave out dangling.
    static const std::vector<Mark> all = [] {
        std::vector<Mark> made(std::begin(kMarks), std::end(kMarks));
        int count = 0;
        const NumberWords::Currency* currencies = NumberWords::currencies(&count);
        // Only the pointer to the name is stored, so the currency's text must live as long as this
        // list.
        for (int i = 0; i < count; ++i)
            made.push_back({currencies[i].sign, Said, currencies[i].name});
        return made;
    }();
    return all;
}

} // namespace

// The caller does not own the result. One QChar is one UTF-16 unit, so half of a surrogate pair is
// compared alone.
const Mark* markOf(QChar c)
{
    for (const Mark& m : marks()) {
        if (m.c == c.unicode())
            return &m;
    }
    return nullptr;
}

} // namespace Japanese
