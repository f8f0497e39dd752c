// SPDX-License-Identifier: GPL-3.0-or-later
#include "speechd/CharReadings.h"

#include "speech/text/japanese/Characters.h"
#include "speech/text/japanese/Kanjidic.h"
#include "speech/text/japanese/Marks.h"

#include <QHash>
#include <QStringList>

namespace CharReadings {

namespace {

// Kanji of the first school years and the most frequent others: a word most
// listeners know, then the reading the kanji has in it. One row a kanji.
constexpr const char16_t* kKanjiWords =
    u"一:いちにちの イチ\n二:ふつかの ニ\n三:さんにんの サン\n"
    u"四:よっつの ヨン\n五:ごにんの ゴ\n六:ろくがつの ロク\n七:しちがつの シチ\n八:はちがつの ハチ\n"
    u"九:くがつの ク\n十:じゅうがつの ジュウ\n百:ひゃくえんの ヒャク\n千:せんえんの セン\n"
    u"万:まんいちの マン\n円:えんだかの エン\n日:にちようびの ニチ\n月:げつようびの ゲツ\n"
    u"火:かようびの カ\n水:すいようびの スイ\n木:もくようびの モク\n金:きんようびの キン\n"
    u"土:どようびの ド\n年:ねんまつの ネン\n時:じかんの ジ\n分:ぶんしょうの ブン\n"
    u"今:いまの イマ\n何:なにの ナニ\n人:にんげんの ニン\n子:こどもの コ\n女:じょせいの ジョ\n"
    u"男:だんせいの ダン\n大:おおきいの オオ\n小:ちいさいの チイ\n中:まんなかの ナカ\n"
    u"上:うえの ウエ\n下:したの シタ\n左:ひだりの ヒダリ\n右:みぎの ミギ\n前:まえの マエ\n"
    u"後:うしろの ウシロ\n外:そとの ソト\n内:うちがわの ウチ\n山:やまの ヤマ\n川:かわの カワ\n"
    u"田:たんぼの タ\n空:そらの ソラ\n天:てんきの テン\n気:げんきの キ\n雨:あめの アメ\n"
    u"花:はなの ハナ\n草:くさの クサ\n本:ほんの ホン\n文:ぶんしょうの ブン\n字:もじの ジ\n"
    u"学:がっこうの ガク\n校:がっこうの コウ\n先:せんせいの セン\n生:せいかつの セイ\n"
    u"名:なまえの ナ\n前:なまえの マエ\n手:てがみの テ\n足:あしの アシ\n目:めの メ\n耳:みみの ミミ\n"
    u"口:くちの クチ\n見:みるの ミ\n聞:きくの キ\n言:いうの イ\n話:はなしの ハナシ\n"
    u"語:にほんごの ゴ\n読:よむの ヨ\n書:かくの カ\n行:いくの イ\n来:くるの ク\n出:でぐちの デ\n"
    u"入:いりぐちの イリ\n食:たべるの タ\n飲:のむの ノ\n休:やすみの ヤスミ\n"
    u"国:くにの クニ\n本:にほんの ホン\n東:ひがしの ヒガシ\n西:にしの ニシ\n南:みなみの ミナミ\n"
    u"北:きたの キタ\n京:とうきょうの キョウ\n会:かいしゃの カイ\n社:かいしゃの シャ\n"
    u"電:でんわの デン\n車:くるまの クルマ\n駅:えきの エキ\n道:みちの ミチ\n店:みせの ミセ\n"
    u"家:いえの イエ\n白:しろの シロ\n黒:くろの クロ\n赤:あかの アカ\n青:あおの アオ\n"
    u"新:あたらしいの アタラ\n古:ふるいの フル\n高:たかいの タカ\n安:やすいの ヤス\n"
    u"長:ながいの ナガ\n多:おおいの オオ\n少:すこしの スコ\n早:はやいの ハヤ\n"
    u"明:あかるいの アカ\n暗:くらいの クラ\n良:よいの ヨ\n悪:わるいの ワル\n"
    u"正:ただしいの タダ\n思:おもうの オモ\n知:しるの シ\n使:つかうの ツカ\n作:つくるの ツク\n"
    u"開:ひらくの ヒラ\n閉:とじるの ト\n変:へんかの ヘン\n表:ひょうの ヒョウ\n"
    u"確:かくにんの カク\n認:かくにんの ニン\n保:ほぞんの ホ\n存:ほぞんの ゾン\n"
    u"削:さくじょの サク\n除:さくじょの ジョ\n選:せんたくの セン\n択:せんたくの タク\n"
    u"設:せっていの セツ\n定:せっていの テイ\n機:きかいの キ\n能:のうりょくの ノウ\n"
    u"終:おわりの オワ\n始:はじめの ハジ\n押:おすの オ\n消:けすの ケ\n";

// Maps each kanji to its word and reading. The table is built from the text rows on the first call
// and kept for the life of the process, so later calls cost one lookup. For "一:いちにちの イチ" the key
// is 一 and the value "いちにちの イチ".
const QHash<QChar, QString>& kanjiWords()
{
    static const QHash<QChar, QString> words = [] {
        QHash<QChar, QString> table;
        const QString rows = QString::fromUtf16(kKanjiWords);
        // A row counts only if it has one UTF-16 unit, a colon and at least one character after
        // it; others are dropped without a word. 前 and 本 stand in two rows each: 前 keeps "まえの マエ",
        // and its later row "なまえの マエ" is passed over.
        for (const QString& row : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The first row of a kanji wins: the commoner word comes first.
            if (row.size() > 2 && row.at(1) == QLatin1Char(':') && !table.contains(row.at(0)))
                table.insert(row.at(0), row.mid(2));
        }
        return table;
    }();
    return words;
}

bool isSmallKana(QChar c)
{
    static const QString small = QStringLiteral("ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ");
    return small.contains(c);
}

// Tries the word table first, then KANJIDIC, and gives the character itself back when neither
// knows it, so the caller gets text for a non-empty character.
QString kanjiText(char32_t kanji, const QString& character)
{
    // A kanji outside the basic plane takes two UTF-16 units and cannot be a key of the table,
    // whose keys are single QChars. It goes straight to the dictionary by its full code point.
    if (character.size() == 1) {
        const auto it = kanjiWords().constFind(character.at(0));
        if (it != kanjiWords().constEnd())
            return *it;
    }
    const Kanjidic& dictionary = Kanjidic::shared();
    const QString kun = dictionary.kun(kanji);
    const QString on = dictionary.on(kanji);
    if (kun.isEmpty() && on.isEmpty())
        return character;
    // One of the two is empty here, so joining them gives the other alone, without a stray comma.
    if (kun.isEmpty() || on.isEmpty())
        return kun + on;
    return kun + QStringLiteral("、") + on;
}

} // namespace

// Counts distinct kanji, not rows: a kanji listed twice counts once.
int describedKanjiCount()
{
    return int(kanjiWords().size());
}

// The tests run from the narrow to the broad, and the first that fits decides. They look at the
// start of the string, while the answer carries the whole of it.
QString japaneseChar(const QString& character)
{
    if (character.isEmpty())
        return character;
    // The full code point serves the kanji test, where a surrogate half would mean nothing; the
    // first UTF-16 unit is enough for the kana, marks and letters below.
    const char32_t code = character.toUcs4().value(0);
    const QChar first = character.at(0);
    if (Japanese::isKanji(code))
        return kanjiText(code, character);
    // Must come before the plain katakana test, which would otherwise take ッ and lose that it is
    // small. ッ gives "カタカナ ちいさい ッ", ぁ gives "ちいさい ぁ".
    if (isSmallKana(first))
        return (Japanese::isKatakana(first) ? QStringLiteral("カタカナ ちいさい ")
                                            : QStringLiteral("ちいさい ")) +
               character;
    if (Japanese::isKatakana(first))
        return QStringLiteral("カタカナ ") + character;
    // A mark without a name falls through to the tests below.
    if (const Japanese::Mark* mark = Japanese::markOf(first); mark && mark->name)
        return QString::fromUtf16(mark->name);
    // The ideographic space U+3000 is said like the ASCII one.
    if (first == QLatin1Char(' ') || first == QChar(0x3000))
        return QStringLiteral("スペース");
    // "A" gives "おおもじ A"; a small "a" reaches the last line and is returned as it is.
    if (first.isUpper())
        return QStringLiteral("おおもじ ") + character;
    return character;
}

// Splits the key at its underscores, turns each part into a word and joins the words with spaces.
// "control_alt_delete" becomes "コントロール オルト デリート" in Japanese and "control alt delete" in English.
QString keyText(const QString& key, bool japanese)
{
    // Names of more than one word use a hyphen, because the underscore already separates the parts
    // of a key. A new name with an underscore in it would never match.
    static const std::pair<const char*, const char16_t*> kNames[] = {{"space", u"スペース"},
                                                                     {"enter", u"エンター"},
                                                                     {"return", u"リターン"},
                                                                     {"tab", u"タブ"},
                                                                     {"escape", u"エスケープ"},
                                                                     {"backspace", u"バックスペース"},
                                                                     {"delete", u"デリート"},
                                                                     {"insert", u"インサート"},
                                                                     {"shift", u"シフト"},
                                                                     {"control", u"コントロール"},
                                                                     {"alt", u"オルト"},
                                                                     {"super", u"スーパー"},
                                                                     {"up", u"うえ"},
                                                                     {"down", u"した"},
                                                                     {"left", u"ひだり"},
                                                                     {"right", u"みぎ"},
                                                                     {"home", u"ホーム"},
                                                                     {"end", u"エンド"},
                                                                     {"page-up", u"ページアップ"},
                                                                     {"page-down", u"ページダウン"},
                                                                     {"underscore", u"アンダースコア"},
                                                                     {"double-quote", u"ダブルクォート"},
                                                                     {"caps-lock", u"キャップスロック"},
                                                                     {"menu", u"メニュー"}};
    QStringList words;
    // "shift_a" and "control_alt_delete": modifiers joined by underscores, the key last.
    const QStringList parts = key.trimmed().split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString word = part;
        // One character, counting a surrogate pair as one, is read as a character and not looked
        // up as a key name. "shift_A" in Japanese thus gives "シフト おおもじ A".
        if (part.size() == 1 || (part.size() == 2 && part.at(0).isHighSurrogate())) {
            word = japanese ? japaneseChar(part) : part;
        } else if (japanese) {
            // The names differ from one another, so at most one matches and the loop can run on to
            // the end. A part that matches none keeps its own spelling.
            for (const auto& [name, said] : kNames) {
                if (part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    word = QString::fromUtf16(said);
            }
        } else {
            // "page-up" is said as "page up".
            word = QString(part).replace(QLatin1Char('-'), QLatin1Char(' '));
        }
        words << word;
    }
    // A key of nothing but underscores or spaces leaves no parts; it is returned untouched instead
    // of as an empty string.
    return words.isEmpty() ? key : words.join(QLatin1Char(' '));
}

} // namespace CharReadings
