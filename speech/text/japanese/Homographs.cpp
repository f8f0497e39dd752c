// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/Homographs.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace Japanese {
namespace {

using Mecab::Node;

// The words of a sentence as MeCab cut them, with their surfaces.
class Sentence {
public:
    Sentence(const std::vector<Node>& nodes, QStringView text) : m_nodes(nodes), m_text(text) {}

    std::ptrdiff_t size() const { return std::ptrdiff_t(m_nodes.size()); }
    const Node& node(std::ptrdiff_t i) const { return m_nodes[std::size_t(i)]; }
    // Empty outside the sentence.
    QStringView at(std::ptrdiff_t i) const
    {
        return i >= 0 && i < size() ? m_text.mid(node(i).begin, node(i).end - node(i).begin) : QStringView();
    }

private:
    const std::vector<Node>& m_nodes;
    QStringView m_text;
};

bool endsSentence(QStringView s)
{
    return s == u"。" || s == u"!" || s == u"?" || s == u".";
}

// What follows 今日は when it is a greeting: the end, a full stop, or a
// comma and a name (今日は、皆さん。); never a question (今日は？).
bool greetingFollows(const Sentence& s, std::ptrdiff_t k)
{
    if (k >= s.size() || (endsSentence(s.at(k)) && s.at(k) != u"?"))
        return true;
    if (s.at(k) != u"、" && s.at(k) != u",")
        return false;
    std::ptrdiff_t j = k + 1;
    while (j < s.size() && j < k + 4 && s.node(j).pos1 == "名詞")
        ++j;
    return j > k + 1 && (j == s.size() || endsSentence(s.at(j)) || s.at(j) == u"、");
}

// Tests for what words at fixed places cannot say, on the word i.
bool opensGreeting(const Sentence& s, std::ptrdiff_t i)
{
    return (i == 0 || endsSentence(s.at(i - 1)) || s.at(i - 1) == u"「") && greetingFollows(s, i + 2);
}
bool notAfterNoun(const Sentence& s, std::ptrdiff_t i)
{
    return i == 0 || s.node(i - 1).pos1 != "名詞";
}
// After a name the dictionary knows (大阪行 オーサカユキ); an unknown word,
// which MeCab also takes for a name, has no pronunciation (ヘッダー行).
bool afterKnownName(const Sentence& s, std::ptrdiff_t i)
{
    return i > 0 && s.node(i - 1).pos2 == "固有名詞" && !s.node(i - 1).pron.isEmpty();
}

// Anywhere in the word's sentence: a word before it whole, one after it by
// its start (買う, 買った).
constexpr int kSentence = 100;

// Words near the homograph: at an offset from it (-1 the word before, 2 the
// second after) or in its sentence; blanks part them.
struct Near {
    int at = 0;
    const char16_t* words = nullptr;
    bool start = false; // the word there need only start with one of them
};

// A word, MeCab's reading of it and the context in which the reading is
// another. "…" ends a stem that stands for the word's forms (行っ… for
// 行った, 行って); in the reading, it keeps the rest of MeCab's. Rows are
// tried in order and the first that fits decides; a row with no reading
// leaves MeCab's, so it goes before the row it makes an exception to.
struct Homograph {
    const char16_t* word;
    const char16_t* mecab; // nullptr: any
    std::array<Near, 3> context{};
    const char16_t* reading;
    const char* pos2 = nullptr; // IPADIC's subdivision of the part of speech, when it must be this
    bool (*test)(const Sentence&, std::ptrdiff_t) = nullptr;
};
constexpr const char16_t* kMecabStands = nullptr;

const Homograph kHomographs[] = {
    // 一日中雨: MeCab takes 雨 for the suffix of 雷雨.
    {u"雨", u"ウ", {}, u"アメ"},
    // 一日中, 一年中, 一晩中: the whole span is ジュー.
    {u"中", u"チュー", {{{-1, u"日 年 晩"}, {-2, u"一 1"}}}, u"ジュー"},
    // 今日は、 and 今日は。 opening a sentence are a greeting.
    {u"今日", nullptr, {{{1, u"は"}}}, u"コンニチ", nullptr, opensGreeting},
    // The value of a program or a sum; the price only with what prices do (値が上がる).
    {u"値",
     u"ネ",
     {{{1, u"が を も は の"}, {2, u"上が 下が 上げ 下げ 張 付 つ 高 安 崩 いくら 幾ら", true}}},
     kMecabStands,
     "一般"},
    {u"値", u"ネ", {}, u"アタイ", "一般"},
    // 人気のない夜道: no people about, not no popularity.
    {u"人気",
     nullptr,
     {{{1, u"の が も"},
       {2, u"ない 無い なく 無く"},
       {3,
        u"道 夜道 路地 通り 場所 ところ 所 廊下 森 山道 海岸 浜辺 夜 裏通り 裏道 小道 林 屋敷 一角 深夜"}}},
     u"ヒトケ"},
    {u"人気",
     nullptr,
     {{{1, u"の が も"}, {2, u"ない 無い なく 無く"}, {-2, u"辺り あたり 周囲 周り 付近 辺"}}},
     u"ヒトケ"},
    // The market where fish and vegetables are bought, not the market of trade.
    {u"市場",
     u"シジョー",
     {{{kSentence, u"魚 野菜 果物 肉 鮮魚 青果 買 朝市"}}},
     u"イチバ",
     nullptr,
     notAfterNoun},
    // 7人で行った, 車で行った: going somewhere, not carrying something out.
    {u"行っ…", u"オコナッ…", {{{-1, u"に へ と まで もう また よく"}}}, u"イッ…"},
    {u"行っ…",
     u"オコナッ…",
     {{{-1, u"で"}, {-2, u"人 名 皆 みんな 家族 車 電車 バス 自転車 徒歩 タクシー 飛行機 新幹線 船"}}},
     u"イッ…"},
    // 絵を描いた: drawing a picture is かく.
    {u"描…",
     u"エガ…",
     {{{-1, u"を に も は で"},
       {-2, u"絵 図 線 円 地図 漫画 マンガ イラスト 似顔絵 丸 四角 三角 グラフ 図形 模様 文字 字 設計図"}}},
     u"カ…"},
    // ドアが開いた: a door opens by itself (あく); a file is opened (ひらく).
    {u"開…", u"ヒラ…", {{{-1, u"が"}, {-2, u"ドア 窓 扉 戸 蓋 ふた 門 穴 口 鍵 幕"}}}, u"ア…"},
    // カレーが辛い: hot food, not a hard time.
    {u"辛…",
     u"ツラ…",
     {{{-2, u"カレー 料理 ラーメン スープ 味 唐辛子 キムチ わさび 味噌 ソース 麻婆豆腐 口"}}},
     u"カラ…"},
    {u"辛…", u"ツラ…", {{{1, u"料理 物 もの 食べ物 味 カレー ラーメン スープ"}}}, u"カラ…"},
    // 日本 and 日本人 are said ニホン; the bank keeps its name.
    {u"日本", u"ニッポン", {{{1, u"銀行"}}}, kMecabStands},
    {u"日本", u"ニッポン", {}, u"ニホン"},
    // あの方: a person spoken of with respect.
    {u"方", nullptr, {{{-1, u"あの"}}}, u"カタ"},
    // 行 is a line of text: 行番号, 最終行, 次の行; MeCab's クダリ is literary.
    {u"行", u"クダリ", {}, u"ギョー"},
    // Between two lines (行と行番号) MeCab gives the archaic アルキ.
    {u"行", u"アルキ", {}, u"ギョー"},
    // コメント行, エラー行 are lines too; 行 is ゆき only after a place (大阪行).
    {u"行", u"ユキ", {}, kMecabStands, nullptr, afterKnownName},
    {u"行", u"ユキ", {}, u"ギョー"},
    // 各行, 数行, 一行目, 行末: lines; ご一行 is a party.
    {u"各行", u"カクコー", {}, u"カクギョー"},
    {u"数行", u"スーコー", {}, u"スーギョー"},
    {u"一行", u"イッコー", {{{-1, u"ご 御"}}}, kMecabStands},
    {u"一行", u"イッコー", {}, u"イチギョー"},
    {u"行末", u"ユクスエ", {}, u"ギョーマツ"},
    // 行内 and 全行 are said of lines of text: ギョーナイ, ゼンギョー. 全 on its
    // own is ゼン (全10巻); MeCab's チョン is a surname.
    {u"行内", u"コーナイ", {}, u"ギョーナイ"},
    {u"全", u"チョン", {}, u"ゼン"},
    {u"行", u"コー", {{{-1, u"全"}}}, u"ギョー"},
    // Compounds with 行 that MeCab cuts wrongly, each part read as in the
    // compound: 空行 クーギョー, 本文行 ホンブンギョー, 入力行 and 出力行
    // ニューリョクギョー and シュツリョクギョー, 継続行 ケイゾクギョー.
    {u"空", u"ソラ", {{{1, u"行"}}}, u"クー"},
    {u"本", u"モト", {{{1, u"文行"}}}, u"ホン"},
    {u"文行", u"フミユキ", {{{-1, u"本"}}}, u"ブンギョー"},
    {u"出", u"デ", {{{1, u"力行"}}}, u"シュツ"},
    {u"力行", u"リッコー", {{{-1, u"入 出"}}}, u"リョクギョー"},
    {u"継", u"ツギ", {{{1, u"続行"}}}, u"ケイ"},
    {u"続行", u"ゾッコー", {{{-1, u"継"}}}, u"ゾクギョー"},
};

constexpr QChar kStem = u'…';

// A table row made ready for matching: stems apart, word lists split.
struct Row {
    QString word, mecab, reading;
    bool stem = false;
    bool keepsMecab = false;
    struct Place {
        int at;
        QStringList words;
        bool start;
    };
    std::vector<Place> context;
    const Homograph* source;
};

std::vector<Row> compiled()
{
    std::vector<Row> rows;
    for (const Homograph& h : kHomographs) {
        Row r;
        r.source = &h;
        r.word = QString::fromUtf16(h.word);
        r.stem = r.word.endsWith(kStem);
        r.word.remove(kStem);
        r.mecab = h.mecab ? QString::fromUtf16(h.mecab).remove(kStem) : QString();
        r.keepsMecab = !h.reading;
        r.reading = h.reading ? QString::fromUtf16(h.reading).remove(kStem) : QString();
        for (const Near& n : h.context) {
            if (n.words)
                r.context.push_back({n.at, QString::fromUtf16(n.words).split(u' '), n.start});
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = compiled();
    return table;
}

// The first characters of the table's words: most words start with none
// of them and are let through at once.
const QString& firstCharacters()
{
    static const QString first = [] {
        QString made;
        for (const Row& r : rows()) {
            if (!made.contains(r.word.front()))
                made += r.word.front();
        }
        return made;
    }();
    return first;
}

bool anyIs(QStringView word, const QStringList& words)
{
    return !word.isEmpty() && std::find(words.begin(), words.end(), word) != words.end();
}
bool anyStarts(QStringView word, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return word.startsWith(w); });
}

bool inSentence(const Sentence& s, std::ptrdiff_t i, const QStringList& words)
{
    for (std::ptrdiff_t j = i - 1; j >= 0 && !endsSentence(s.at(j)); --j) {
        if (anyIs(s.at(j), words))
            return true;
    }
    for (std::ptrdiff_t j = i + 1; j < s.size() && !endsSentence(s.at(j)); ++j) {
        if (anyStarts(s.at(j), words))
            return true;
    }
    return false;
}

bool fits(const Row& r, const Sentence& s, std::ptrdiff_t i)
{
    const QStringView surface = s.at(i);
    const QString& pron = s.node(i).pron;
    if (r.stem ? !surface.startsWith(r.word) : surface != r.word)
        return false;
    if (r.source->mecab && (r.stem ? !pron.startsWith(r.mecab) : pron != r.mecab))
        return false;
    if (r.source->pos2 && s.node(i).pos2 != r.source->pos2)
        return false;
    for (const Row::Place& p : r.context) {
        const bool near = p.at == kSentence ? inSentence(s, i, p.words)
                          : p.start         ? anyStarts(s.at(i + p.at), p.words)
                                            : anyIs(s.at(i + p.at), p.words);
        if (!near)
            return false;
    }
    return !r.source->test || r.source->test(s, i);
}

} // namespace

QString homographReading(const std::vector<Node>& nodes, std::size_t k, QStringView text)
{
    const Sentence s(nodes, text);
    const std::ptrdiff_t i = std::ptrdiff_t(k);
    if (!firstCharacters().contains(s.at(i).front()))
        return {};
    for (const Row& r : rows()) {
        if (!fits(r, s, i))
            continue;
        if (r.keepsMecab)
            return {};
        return r.stem ? r.reading + s.node(i).pron.mid(r.mecab.size()) : r.reading;
    }
    return {};
}

} // namespace Japanese
