// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/KanjiVariants.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace KanjiVariants {
namespace {

// Old and variant forms found in family names, place names and texts
// printed before the 1946 reform, sorted by the variant.
constexpr std::pair<char32_t, char32_t> kVariants[] = {
    {U'來', U'来'}, {U'傳', U'伝'}, {U'價', U'価'}, {U'兒', U'児'}, {U'冨', U'富'}, {U'剝', U'剥'},
    {U'勞', U'労'}, {U'卽', U'即'}, {U'參', U'参'}, {U'吞', U'呑'}, {U'啞', U'唖'}, {U'嚙', U'噛'},
    {U'國', U'国'}, {U'圖', U'図'}, {U'塡', U'填'}, {U'增', U'増'}, {U'壹', U'壱'}, {U'壽', U'寿'},
    {U'學', U'学'}, {U'實', U'実'}, {U'將', U'将'}, {U'對', U'対'}, {U'屛', U'屏'}, {U'峯', U'峰'},
    {U'嵜', U'崎'}, {U'嶋', U'島'}, {U'嶌', U'島'}, {U'巖', U'巌'}, {U'廣', U'広'}, {U'廳', U'庁'},
    {U'彈', U'弾'}, {U'彌', U'弥'}, {U'從', U'従'}, {U'德', U'徳'}, {U'惠', U'恵'}, {U'應', U'応'},
    {U'戀', U'恋'}, {U'戰', U'戦'}, {U'戲', U'戯'}, {U'搔', U'掻'}, {U'摑', U'掴'}, {U'擔', U'担'},
    {U'據', U'拠'}, {U'擧', U'挙'}, {U'擴', U'拡'}, {U'晉', U'晋'}, {U'曻', U'昇'}, {U'會', U'会'},
    {U'栁', U'柳'}, {U'桒', U'桑'}, {U'條', U'条'}, {U'榮', U'栄'}, {U'槗', U'橋'}, {U'橫', U'横'},
    {U'櫻', U'桜'}, {U'步', U'歩'}, {U'歸', U'帰'}, {U'氣', U'気'}, {U'涉', U'渉'}, {U'淚', U'涙'},
    {U'淸', U'清'}, {U'溪', U'渓'}, {U'澤', U'沢'}, {U'濵', U'浜'}, {U'瀧', U'滝'}, {U'瀨', U'瀬'},
    {U'爭', U'争'}, {U'爲', U'為'}, {U'狹', U'狭'}, {U'獨', U'独'}, {U'瓣', U'弁'}, {U'當', U'当'},
    {U'瘦', U'痩'}, {U'發', U'発'}, {U'盡', U'尽'}, {U'眞', U'真'}, {U'祕', U'秘'}, {U'禮', U'礼'},
    {U'禱', U'祷'}, {U'稱', U'称'}, {U'穗', U'穂'}, {U'絲', U'糸'}, {U'經', U'経'}, {U'緖', U'緒'},
    {U'縣', U'県'}, {U'總', U'総'}, {U'繫', U'繋'}, {U'續', U'続'}, {U'聯', U'連'}, {U'聲', U'声'},
    {U'聽', U'聴'}, {U'肅', U'粛'}, {U'舊', U'旧'}, {U'舍', U'舎'}, {U'舩', U'船'}, {U'莊', U'荘'},
    {U'萬', U'万'}, {U'蔣', U'蒋'}, {U'藏', U'蔵'}, {U'藝', U'芸'}, {U'號', U'号'}, {U'蟬', U'蝉'},
    {U'覺', U'覚'}, {U'觀', U'観'}, {U'讀', U'読'}, {U'變', U'変'}, {U'讓', U'譲'}, {U'豐', U'豊'},
    {U'貳', U'弐'}, {U'賣', U'売'}, {U'辨', U'弁'}, {U'辯', U'弁'}, {U'邉', U'辺'}, {U'邊', U'辺'},
    {U'邨', U'村'}, {U'鄕', U'郷'}, {U'醬', U'醤'}, {U'釋', U'釈'}, {U'鐵', U'鉄'}, {U'關', U'関'},
    {U'陷', U'陥'}, {U'險', U'険'}, {U'隱', U'隠'}, {U'雙', U'双'}, {U'雜', U'雑'}, {U'雞', U'鶏'},
    {U'靑', U'青'}, {U'靜', U'静'}, {U'頰', U'頬'}, {U'顚', U'顛'}, {U'餠', U'餅'}, {U'騷', U'騒'},
    {U'驛', U'駅'}, {U'體', U'体'}, {U'髙', U'高'}, {U'鷗', U'鴎'}, {U'黑', U'黒'}, {U'齊', U'斉'},
    {U'齋', U'斎'}, {U'齒', U'歯'}, {U'龜', U'亀'}, {U'﨑', U'崎'}, {U'𠀋', U'丈'}, {U'𠮟', U'叱'},
    {U'𠮷', U'吉'}, {U'𡈽', U'土'}, {U'𣘺', U'橋'}, {U'𥔎', U'崎'}, {U'𦚰', U'脇'},
};

// commonForm() finds its row by binary search, so a row out of order could hide itself or others.
// The check stops the build instead. Pairs compare by variant first, then by common form.
static_assert(std::is_sorted(std::begin(kVariants), std::end(kVariants)));

} // namespace

// Takes one UTF-16 unit, so a kanji beyond the BMP arrives as two surrogates and both give false:
// 𠮷 has to go to commonForm() as a whole code point. True is only a hint, as whole blocks are
// marked below and some of their characters have no common form.
bool mayHaveCommonForm(char16_t c)
{
    // One bit for each BMP character, 1024 words of 64, filled on the first call and only read
    // afterwards.
    static const std::array<quint64, 0x10000 / 64> bits = [] {
        std::array<quint64, 0x10000 / 64> made{};
        // 髙 is 0x9AD9, or 39641: word 619, bit 25. The 1 must be 64 bits wide, as the shift goes
        // up to 63.
        const auto set = [&made](char32_t k) { made[k / 64] |= quint64(1) << (k % 64); };
        for (const auto& [variant, common] : kVariants) {
            // Rows beyond the BMP would index past the end of the array: 𠮷, 0x20BB7, would be word
            // 2094.
            if (variant < 0x10000)
                set(variant);
        }
        // The radicals, which commonForm() resolves by decomposition and not from the table.
        for (char32_t k = 0x2E80; k <= 0x2FDF; ++k)
            set(k);
        // The compatibility ideographs of the BMP, resolved in the same way.
        for (char32_t k = 0xF900; k <= 0xFAFF; ++k)
            set(k);
        // Variation selectors: commonForm() gives 0 for them, so here true does not promise a
        // common form.
        for (char32_t k = 0xFE00; k <= 0xFE0F; ++k)
            set(k);
        return made;
    }();
    return bits[c / 64] & (quint64(1) << (c % 64));
}

char32_t commonForm(char32_t c)
{
    // No variant or radical lies below this. The radical test further down relies on it and checks
    // only its upper bound.
    if (c < 0x2E80)
        return 0;
    const auto it =
        std::lower_bound(std::begin(kVariants), std::end(kVariants), c,
                         [](const std::pair<char32_t, char32_t>& v, char32_t k) { return v.first < k; });
    // The table goes before the decomposition. 﨑 needs that: it lies in the compatibility block
    // but has no decomposition, so only its row leads to 崎.
    if (it != std::end(kVariants) && it->first == c)
        return it->second;
    // Radicals and compatibility ideographs stand for one ideograph each (⽇ 日, 﨏 神).
    const bool radical = c <= 0x2FDF;
    // The second range lies beyond the BMP and is reached only by callers that pass whole code
    // points.
    const bool compatibility = (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
    if (!radical && !compatibility)
        return 0;
    const QString decomposed = QChar::decomposition(c);
    const QList<uint> points = decomposed.toUcs4();
    // A character without a decomposition gives an empty list and so 0. The result is not looked
    // up in the table again: the radical ⿔ gives 龜, not 亀.
    return points.size() == 1 && QChar::script(points.front()) == QChar::Script_Han ? char32_t(points.front())
                                                                                    : 0;
}

} // namespace KanjiVariants
