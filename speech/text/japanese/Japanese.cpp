#include "speech/text/japanese/Japanese.h"

#include "speech/text/japanese/EnglishKatakana.h"
#include "speech/text/japanese/KanjiVariants.h"
#include "speech/text/japanese/Kanjidic.h"
#include "speech/text/LexiconSnapshot.h"
#include "speech/text/Numbers.h"
#include "speech/core/PhoneConvert.h"

#include <QHash>
#include <QRegularExpression>

#include <mecab.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Japanese {
namespace {

// The IPA dictionary in UTF-8; the configured default folder does not exist.
constexpr const char* kMecabArgs = "-d /var/lib/mecab/dic/ipadic-utf8";
// MeCab's lattice grows with its input: long texts go in pieces of about this size.
constexpr int kChunkLength = 1000;

MeCab::Model* model()
{
    static MeCab::Model* const shared = MeCab::createModel(kMecabArgs);
    return shared;
}

// A tagger and lattice per thread: voice objects speak on threads of their own.
struct Analyser {
    std::unique_ptr<MeCab::Tagger> tagger;
    std::unique_ptr<MeCab::Lattice> lattice;
};
Analyser& analyser()
{
    thread_local Analyser a = [] {
        Analyser made;
        if (MeCab::Model* m = model()) {
            made.tagger.reset(m->createTagger());
            made.lattice.reset(m->createLattice());
        }
        return made;
    }();
    return a;
}

struct Node {
    int begin = 0; // in the block
    int end = 0;
    std::string pos1; // part of speech and its first subdivision
    std::string pos2;
    QString pron; // empty when the dictionary has none
    bool blankBefore = false;
};

bool isHiragana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x3096;
}
bool isKatakana(QChar c)
{
    return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c == u'ー';
}
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool all(QStringView s, bool (*test)(QChar))
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!test(c))
            return false;
    }
    return true;
}

// Hiragana to katakana; anything that is not kana is dropped, so no kanji
// and no foreign letter reaches the engine.
QString katakanaOf(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (isHiragana(c))
            out += QChar(char16_t(c.unicode() + 0x60));
        else if (isKatakana(c))
            out += c;
        else if ((c == u'ゝ' || c == u'ヽ') && !out.isEmpty())
            out += out.back();
    }
    return out;
}

// What normalized() leaves where a character is gone: MeCab never sees it.
constexpr char16_t kNothing = u'\u200B';

// Half-width katakana U+FF66..U+FF9D as full-width.
constexpr char16_t kHalfWidthKana[] = u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌ"
                                      u"ネノハヒフヘホマミムメモヤユヨラリルレロワン";

// A variant kanji at i as its common form and a glyph selector as nothing;
// a zero-width space fills what a pair of UTF-16 units leaves over.
void commonKanjiForm(QString& out, qsizetype i)
{
    const bool pair = out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate();
    const char32_t c = pair ? QChar::surrogateToUcs4(out[i], out[i + 1]) : out[i].unicode();
    const int units = pair ? 2 : 1;
    if (KanjiVariants::isVariationSelector(c)) {
        for (int k = 0; k < units; ++k)
            out[i + k] = QChar(kNothing);
        return;
    }
    const char32_t common = KanjiVariants::commonForm(c);
    if (common == 0)
        return;
    if (QChar::requiresSurrogates(common)) {
        if (pair) {
            out[i] = QChar(QChar::highSurrogate(common));
            out[i + 1] = QChar(QChar::lowSurrogate(common));
        }
        return;
    }
    out[i] = QChar(char16_t(common));
    if (pair)
        out[i + 1] = QChar(kNothing);
}

// Full-width letters, digits and signs as ASCII, the ideographic space as a
// blank, half-width katakana as full-width (a voiced mark joins the kana
// before it and leaves a zero-width space), variant kanji as their common
// forms: one character for one, so positions stay.
QString normalized(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        QChar& c = out[i];
        const char16_t u = c.unicode();
        if (u >= 0x2E80 && (KanjiVariants::mayHaveCommonForm(u) || (u >= 0xD800 && u < 0xDC00))) {
            commonKanjiForm(out, i);
            if (c.isHighSurrogate())
                ++i;
        } else if (u >= 0xFF66 && u <= 0xFF9D) {
            c = QChar(kHalfWidthKana[u - 0xFF66]);
        } else if ((u == 0xFF9E || u == 0xFF9F) && i > 0) {
            // The voiced forms follow their plain kana in the code table.
            const char16_t base = out[i - 1].unicode();
            const bool voiced = u == 0xFF9E && ((base >= u'カ' && base <= u'チ' && (base - u'カ') % 2 == 0) ||
                                                (base >= u'ツ' && base <= u'ト' && (base - u'ツ') % 2 == 0) ||
                                                (base >= u'ハ' && base <= u'ホ' && (base - u'ハ') % 3 == 0));
            const bool semi = u == 0xFF9F && base >= u'ハ' && base <= u'ホ' && (base - u'ハ') % 3 == 0;
            if (voiced || semi) {
                out[i - 1] = QChar(char16_t(base + (semi ? 2 : 1)));
                c = QChar(kNothing);
            } else if (u == 0xFF9E && base == u'ウ') {
                out[i - 1] = QChar(u'ヴ');
                c = QChar(kNothing);
            }
        } else if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = u' ';
        else if (u == 0x2212 || u == 0x2010 || u == 0x2011)
            c = u'-';
    }
    return out;
}

enum MarkKind { Pause, Period, Question, Exclaim, Blank, Said };
struct Mark {
    char16_t c;
    MarkKind kind;
    const char16_t* name;
};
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
    {u'$', Said, u"ドル"},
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
    {u'¥', Said, u"エン"},
    {u'€', Said, u"ユーロ"},
    {u'£', Said, u"ポンド"},
};

const Mark* markOf(QChar c)
{
    for (const Mark& m : kMarks) {
        if (m.c == c.unicode())
            return &m;
    }
    return nullptr;
}

const char16_t* const kLetterNames[] = {
    u"エー",   u"ビー",   u"シー", u"ディー", u"イー",       u"エフ",     u"ジー", u"エイチ", u"アイ",
    u"ジェー", u"ケー",   u"エル", u"エム",   u"エヌ",       u"オー",     u"ピー", u"キュー", u"アール",
    u"エス",   u"ティー", u"ユー", u"ブイ",   u"ダブリュー", u"エックス", u"ワイ", u"ゼット"};

QString letterName(QChar c)
{
    const char16_t u = c.toLower().unicode();
    return u >= 'a' && u <= 'z' ? QString::fromUtf16(kLetterNames[u - 'a']) : QString();
}

// Words of English that Japanese texts use often, as they are said in Japanese.
const std::pair<const char*, const char16_t*> kLoanWords[] = {
    {"ok", u"オーケー"},
    {"hello", u"ハロー"},
    {"yes", u"イエス"},
    {"no", u"ノー"},
    {"the", u"ザ"},
    {"and", u"アンド"},
    {"of", u"オブ"},
    {"windows", u"ウィンドウズ"},
    {"mail", u"メール"},
    {"email", u"イーメール"},
    {"web", u"ウェブ"},
    {"file", u"ファイル"},
    {"data", u"データ"},
    {"page", u"ページ"},
    {"home", u"ホーム"},
    {"news", u"ニュース"},
    {"version", u"バージョン"},
    {"text", u"テキスト"},
    {"line", u"ライン"},
    {"word", u"ワード"},
    {"google", u"グーグル"},
    {"apple", u"アップル"},
    {"internet", u"インターネット"},
    {"japan", u"ジャパン"},
    {"tokyo", u"トーキョー"},
    {"linux", u"リナックス"},
    {"online", u"オンライン"},
    {"login", u"ログイン"},
    {"free", u"フリー"},
    {"open", u"オープン"},
    {"game", u"ゲーム"},
    {"music", u"ミュージック"},
    {"orvel", u"オーベル"},
    {"speech", u"スピーチ"},
    {"voice", u"ボイス"},
    {"name", u"ネーム"},
    // Where the English dictionary and our rules miss the conventional form.
    {"read", u"リード"},
    {"git", u"ギット"},
    {"window", u"ウィンドウ"},
    {"ticket", u"チケット"},
    {"video", u"ビデオ"},
    {"audio", u"オーディオ"},
    {"radio", u"ラジオ"},
    {"photo", u"フォト"},
    {"mobile", u"モバイル"},
    {"token", u"トークン"},
    {"hero", u"ヒーロー"},
    {"button", u"ボタン"},
    {"default", u"デフォルト"},
    {"debug", u"デバッグ"},
    {"buffer", u"バッファ"},
    {"classic", u"クラシック"},
    {"white", u"ホワイト"},
    {"camera", u"カメラ"},
    {"null", u"ヌル"},
    {"backup", u"バックアップ"},
    {"setup", u"セットアップ"},
    {"update", u"アップデート"},
    {"upload", u"アップロード"},
    {"lookup", u"ルックアップ"},
    {"startup", u"スタートアップ"},
    {"you", u"ユー"},
    {"thank", u"サンク"},
};

// Hepburn and kunrei spellings, longest first where they share a start.
const std::pair<const char*, const char16_t*> kRomaji[] = {
    {"kya", u"キャ"}, {"kyu", u"キュ"}, {"kyo", u"キョ"}, {"gya", u"ギャ"}, {"gyu", u"ギュ"},
    {"gyo", u"ギョ"}, {"sha", u"シャ"}, {"shi", u"シ"},   {"shu", u"シュ"}, {"she", u"シェ"},
    {"sho", u"ショ"}, {"sya", u"シャ"}, {"syu", u"シュ"}, {"syo", u"ショ"}, {"cha", u"チャ"},
    {"chi", u"チ"},   {"chu", u"チュ"}, {"che", u"チェ"}, {"cho", u"チョ"}, {"tya", u"チャ"},
    {"tyu", u"チュ"}, {"tyo", u"チョ"}, {"tsu", u"ツ"},   {"nya", u"ニャ"}, {"nyu", u"ニュ"},
    {"nyo", u"ニョ"}, {"hya", u"ヒャ"}, {"hyu", u"ヒュ"}, {"hyo", u"ヒョ"}, {"bya", u"ビャ"},
    {"byu", u"ビュ"}, {"byo", u"ビョ"}, {"pya", u"ピャ"}, {"pyu", u"ピュ"}, {"pyo", u"ピョ"},
    {"mya", u"ミャ"}, {"myu", u"ミュ"}, {"myo", u"ミョ"}, {"rya", u"リャ"}, {"ryu", u"リュ"},
    {"ryo", u"リョ"}, {"jya", u"ジャ"}, {"jyu", u"ジュ"}, {"jyo", u"ジョ"}, {"ja", u"ジャ"},
    {"ji", u"ジ"},    {"ju", u"ジュ"},  {"je", u"ジェ"},  {"jo", u"ジョ"},  {"ka", u"カ"},
    {"ki", u"キ"},    {"ku", u"ク"},    {"ke", u"ケ"},    {"ko", u"コ"},    {"ga", u"ガ"},
    {"gi", u"ギ"},    {"gu", u"グ"},    {"ge", u"ゲ"},    {"go", u"ゴ"},    {"sa", u"サ"},
    {"si", u"シ"},    {"su", u"ス"},    {"se", u"セ"},    {"so", u"ソ"},    {"za", u"ザ"},
    {"zi", u"ジ"},    {"zu", u"ズ"},    {"ze", u"ゼ"},    {"zo", u"ゾ"},    {"ta", u"タ"},
    {"ti", u"チ"},    {"tu", u"ツ"},    {"te", u"テ"},    {"to", u"ト"},    {"da", u"ダ"},
    {"di", u"ヂ"},    {"du", u"ヅ"},    {"de", u"デ"},    {"do", u"ド"},    {"na", u"ナ"},
    {"ni", u"ニ"},    {"nu", u"ヌ"},    {"ne", u"ネ"},    {"no", u"ノ"},    {"ha", u"ハ"},
    {"hi", u"ヒ"},    {"fu", u"フ"},    {"hu", u"フ"},    {"he", u"ヘ"},    {"ho", u"ホ"},
    {"fa", u"ファ"},  {"fi", u"フィ"},  {"fe", u"フェ"},  {"fo", u"フォ"},  {"ba", u"バ"},
    {"bi", u"ビ"},    {"bu", u"ブ"},    {"be", u"ベ"},    {"bo", u"ボ"},    {"pa", u"パ"},
    {"pi", u"ピ"},    {"pu", u"プ"},    {"pe", u"ペ"},    {"po", u"ポ"},    {"ma", u"マ"},
    {"mi", u"ミ"},    {"mu", u"ム"},    {"me", u"メ"},    {"mo", u"モ"},    {"ya", u"ヤ"},
    {"yu", u"ユ"},    {"yo", u"ヨ"},    {"ra", u"ラ"},    {"ri", u"リ"},    {"ru", u"ル"},
    {"re", u"レ"},    {"ro", u"ロ"},    {"wa", u"ワ"},    {"wo", u"ヲ"},    {"va", u"ヴァ"},
    {"vi", u"ヴィ"},  {"vu", u"ヴ"},    {"ve", u"ヴェ"},  {"vo", u"ヴォ"},  {"a", u"ア"},
    {"i", u"イ"},     {"u", u"ウ"},     {"e", u"エ"},     {"o", u"オ"},
};

bool isVowel(char c)
{
    return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o';
}

// Spellings that only kunrei-shiki or a keyboard uses: English words such as
// "time" or "site" would otherwise pass for romaji.
bool notHepburn(std::string_view syllable)
{
    static const char* const others[] = {"si",  "ti",  "tu",  "hu",  "zi",  "di",  "du",  "sya", "syu",
                                         "syo", "tya", "tyu", "tyo", "jya", "jyu", "jyo", "va",  "vi",
                                         "vu",  "ve",  "vo",  "fa",  "fi",  "fe",  "fo",  "wo"};
    for (const char* o : others) {
        if (syllable == o)
            return true;
    }
    return false;
}

// A lower-case word written in romaji ("sushi") to katakana; false when it is
// not romaji. `strict` takes Hepburn spellings only; ou, oo, uu and ei are
// long vowels, as they are said (arigatou アリガトー).
bool fromRomaji(const std::string& s, QString* out, bool strict = false)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == 'n' && (i + 1 == s.size() || (!isVowel(s[i + 1]) && s[i + 1] != 'y'))) {
            *out += u'ン';
            // konnichiwa: the second n starts the next syllable.
            const bool doubled = i + 1 < s.size() && s[i + 1] == 'n';
            i += doubled && !(i + 2 < s.size() && (isVowel(s[i + 2]) || s[i + 2] == 'y')) ? 2 : 1;
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == c && !isVowel(c) && c != 'n') {
            *out += u'ッ';
            ++i;
            continue;
        }
        if (c == 't' && i + 2 < s.size() && s[i + 1] == 'c' && s[i + 2] == 'h') {
            *out += u'ッ'; // matcha
            ++i;
            continue;
        }
        if (i > 0 && !out->isEmpty() &&
            ((c == 'u' && (s[i - 1] == 'o' || s[i - 1] == 'u')) || (c == 'o' && s[i - 1] == 'o') ||
             (c == 'i' && s[i - 1] == 'e'))) {
            *out += u'ー';
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto& [latin, kana] : kRomaji) {
            const std::string_view l(latin);
            if (s.compare(i, l.size(), l) == 0) {
                if (strict && notHepburn(l))
                    return false;
                *out += QString::fromUtf16(kana);
                i += l.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

QStringList letterNames(QStringView word)
{
    QStringList names;
    for (QChar c : word) {
        const QString n = letterName(c);
        if (!n.isEmpty())
            names << n;
    }
    return names;
}

// Japanese words that English dictionaries also have, as Japanese says them.
const std::pair<const char*, const char16_t*> kJapaneseWords[] = {
    {"sushi", u"スシ"},        {"ramen", u"ラーメン"},
    {"tempura", u"テンプラ"},  {"karaoke", u"カラオケ"},
    {"tofu", u"トーフ"},       {"sake", u"サケ"},
    {"judo", u"ジュードー"},   {"kimono", u"キモノ"},
    {"ninja", u"ニンジャ"},    {"anime", u"アニメ"},
    {"manga", u"マンガ"},      {"emoji", u"エモジ"},
    {"tsunami", u"ツナミ"},    {"sudoku", u"スードク"},
    {"origami", u"オリガミ"},  {"bonsai", u"ボンサイ"},
    {"samurai", u"サムライ"},  {"geisha", u"ゲイシャ"},
    {"wasabi", u"ワサビ"},     {"miso", u"ミソ"},
    {"udon", u"ウドン"},       {"soba", u"ソバ"},
    {"sashimi", u"サシミ"},    {"teriyaki", u"テリヤキ"},
    {"matcha", u"マッチャ"},   {"kawaii", u"カワイイ"},
    {"otaku", u"オタク"},      {"zen", u"ゼン"},
    {"sumo", u"スモー"},       {"karate", u"カラテ"},
    {"kendo", u"ケンドー"},    {"bento", u"ベントー"},
    {"kyoto", u"キョート"},    {"osaka", u"オーサカ"},
    {"romaji", u"ローマジ"},   {"kanji", u"カンジ"},
    {"hiragana", u"ヒラガナ"}, {"katakana", u"カタカナ"},
    {"sensei", u"センセー"},   {"haiku", u"ハイク"},
    {"tatami", u"タタミ"},     {"futon", u"フトン"},
    {"senpai", u"センパイ"},   {"shinkansen", u"シンカンセン"},
    {"mecab", u"メカブ"},
};

// Two-letter English words; any other pair of letters is spelled.
const char* const kShortWords[] = {"am", "an", "as", "at", "be", "by", "do", "go", "he", "if", "in", "is",
                                   "it", "me", "my", "no", "of", "on", "or", "so", "to", "up", "us", "we"};

// Consonant letters an English word can start with ("str", never "mk").
bool validOnset(std::string_view c)
{
    static const char* const onsets[] = {
        "b",   "c",   "d",   "f",  "g",  "h",  "j",   "k",   "l",   "m",   "n",   "p",  "q",  "r",   "s",
        "t",   "v",   "w",   "y",  "z",  "bl", "br",  "ch",  "cl",  "cr",  "dr",  "dw", "fl", "fr",  "gl",
        "gn",  "gr",  "kl",  "kn", "kr", "ph", "phl", "phr", "pl",  "pr",  "ps",  "qu", "rh", "sc",  "sch",
        "scr", "sh",  "shr", "sk", "sl", "sm", "sn",  "sp",  "sph", "spl", "spr", "sq", "st", "str", "sw",
        "th",  "thr", "tr",  "tw", "wh", "wr", "sv",  "ts",  "chr", "gh",  "x"};
    if (c.empty())
        return true;
    for (const char* o : onsets) {
        if (c == o)
            return c != "x";
    }
    return false;
}

// The consonants before the first vowel letter (y counts as one after a consonant).
std::size_t onsetLength(std::string_view w)
{
    std::size_t i = 0;
    while (i < w.size() && !isVowel(w[i]) && !(w[i] == 'y' && i > 0))
        ++i;
    return i;
}

bool hasVowelLetter(std::string_view w)
{
    return onsetLength(w) < w.size();
}

// Consonant letters an English word can end with ("nds", never "tf" or "sb").
bool validCoda(std::string_view c)
{
    static const char* const codas[] = {
        "b",   "c",   "ck",  "ct",  "d",   "f",   "ff",   "ft",   "g",  "gh",  "ght", "gn", "h",
        "k",   "l",   "ld",  "lf",  "lk",  "ll",  "lm",   "lp",   "lt", "lth", "m",   "mb", "mn",
        "mp",  "mpt", "n",   "nc",  "nch", "nd",  "ng",   "ngth", "nk", "nt",  "nth", "nx", "p",
        "ph",  "pt",  "r",   "rb",  "rc",  "rch", "rd",   "rf",   "rg", "rk",  "rl",  "rm", "rn",
        "rp",  "rr",  "rsh", "rst", "rt",  "rth", "rv",   "s",    "sc", "sh",  "sk",  "sm", "sp",
        "ss",  "st",  "t",   "tch", "th",  "tt",  "tz",   "v",    "w",  "wl",  "wn",  "x",  "xt",
        "z",   "zz",  "wd",  "wk",  "wt",  "lch", "lsh",  "rds",  "j",  "q",   "ch",  "nf", "dth",
        "pth", "mph", "xth", "sch", "rld", "rnt", "rmth", "ngst", "nct"};
    if (c.empty())
        return true;
    if (c.size() > 1 && c.back() == 's')
        c.remove_suffix(1); // plurals: parts, needs
    if (c.empty())
        return true;
    for (const char* o : codas) {
        if (c == o)
            return true;
    }
    return false;
}

// A word the English letter-to-sound rules can say: a vowel, an English
// onset and coda, and no long run of consonants.
bool pronounceable(std::string_view w)
{
    if (!hasVowelLetter(w) || !validOnset(w.substr(0, onsetLength(w))))
        return false;
    std::size_t coda = w.size();
    while (coda > 0 && !isVowel(w[coda - 1]) && w[coda - 1] != 'y')
        --coda;
    if (!validCoda(w.substr(coda)))
        return false;
    int run = 0;
    for (char c : w) {
        run = isVowel(c) || c == 'y' ? 0 : run + 1;
        if (run > 4)
            return false;
    }
    return true;
}

// A word not in the English dictionary that is written as Hepburn romaji and
// looks Japanese (tsu, shi, kyo, a final i or u...), said as the letter-to-sound
// rules would with as many vowels: konnichiwa, arigatou.
bool looksJapanese(const std::string& w, QString* kana)
{
    if (w.size() < 4 || !fromRomaji(w, kana, true) || EnglishKatakana::inDictionary(w))
        return false;
    static const char* const cues[] = {"tsu", "shi", "chi", "sh", "ch", "j",  "fu", "ky", "ry", "ny",
                                       "hy",  "my",  "gy",  "by", "py", "nn", "ou", "uu", "ei"};
    bool cue = w.size() >= 7 || w.back() == 'u' || w.back() == 'i';
    for (const char* c : cues)
        cue = cue || w.find(c) != std::string::npos;
    if (!cue)
        return false;
    // Silent letters and English digraphs show as fewer vowels than letters.
    int letters = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (isVowel(w[i]) &&
            !(i > 0 && ((w[i] == 'u' && w[i - 1] == 'o') || (w[i] == 'i' && w[i - 1] == 'e'))))
            ++letters;
    }
    int sounds = 0;
    for (const std::string& p : EnglishKatakana::phonesOf(w))
        sounds += !p.empty() && p.back() >= '0' && p.back() <= '9';
    return sounds == letters;
}

// A word in capitals said as a word: one of four letters must also end as
// English words do (PATH, TYPE, HOST; but ACPI, UEFI, UUID are spelled).
bool capitalWord(const std::string& w)
{
    if (!pronounceable(w))
        return false;
    if (w.size() > 4)
        return true;
    const char last = w.back();
    return last != 'a' && last != 'i' && last != 'u' && w.find("uu") == std::string::npos &&
           w.find("ii") == std::string::npos;
}

QString loanWord(const QString& lower)
{
    for (const auto& [latin, kana] : kLoanWords) {
        if (lower == QLatin1String(latin))
            return QString::fromUtf16(kana);
    }
    for (const auto& [latin, kana] : kJapaneseWords) {
        if (lower == QLatin1String(latin))
            return QString::fromUtf16(kana);
    }
    return {};
}

QStringList wordReading(QStringView word);

// A word of letters in mixed case by its parts: AppleDouble, HTTPServer, iPhone.
QStringList camelParts(QStringView word)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= word.size(); ++i) {
        const bool cut =
            i == word.size() || (word[i].isUpper() && word[i - 1].isLower()) ||
            (word[i].isUpper() && i + 1 < word.size() && word[i + 1].isLower() && word[i - 1].isUpper());
        if (cut) {
            out << wordReading(word.mid(start, i - start));
            start = i;
        }
    }
    return out;
}

QStringList uncachedWordReading(QStringView word);

// One word of ASCII letters. Its reading depends on nothing else: kept per
// thread, since dictionary look-ups are the front end's slowest step.
QStringList wordReading(QStringView word)
{
    thread_local QHash<QString, QStringList> cache;
    const QString key = word.toString();
    const auto at = cache.constFind(key);
    if (at != cache.constEnd())
        return *at;
    if (cache.size() > 20000)
        cache.clear();
    return *cache.insert(key, uncachedWordReading(word));
}

QStringList uncachedWordReading(QStringView word)
{
    const QString lower = word.toString().toLower();
    const std::string w = lower.toStdString();
    if (const QString loan = loanWord(lower); !loan.isEmpty())
        return {loan};
    if (word.size() == 1)
        return letterNames(word);
    const bool capitals = word == word.toString().toUpper();
    const bool capitalised = word.mid(1) == word.mid(1).toString().toLower();
    if (!capitals && !capitalised)
        return camelParts(word);
    // Acronyms: USB, PDF, ACPI; capitals that can be said are words (PATH, ERROR).
    if (capitals && (word.size() <= 3 || !capitalWord(w)))
        return letterNames(word);
    if (w.size() == 2) {
        for (const char* s : kShortWords) {
            if (w == s)
                return {EnglishKatakana::reading(w)};
        }
        return letterNames(word);
    }
    if (!hasVowelLetter(w))
        return letterNames(word);
    // Short lower-case acronyms: usb, cpu, api.
    if (w.size() <= 3 && (!pronounceable(w) || w.back() == 'i' || w.back() == 'u'))
        return letterNames(word);
    if (!pronounceable(w)) {
        // xterm, mkdir: the letters before the word that can be said.
        QStringList out = letterNames(word.left(1));
        out << wordReading(word.mid(1));
        return out;
    }
    QString kana;
    if (looksJapanese(w, &kana))
        return {kana};
    const QString english = EnglishKatakana::reading(w);
    return english.isEmpty() ? letterNames(word) : QStringList{english};
}

bool isLatinJoiner(QChar c)
{
    return c == u'-' || c == u'_' || c == u'.' || c == u'+' || c == u'#';
}

// A run of Latin letters, digits and joiners (read_file, config.json, --help,
// utf-8) by its parts; `lexicon` gives what the application lexicon says for
// a part, or nothing.
QStringList latinRunReading(QStringView run, const std::function<QString(QStringView)>& lexicon)
{
    QStringList out;
    qsizetype i = 0;
    bool leading = true; // the hyphens of an option: --help
    while (i < run.size()) {
        const QChar c = run[i];
        qsizetype j = i + 1;
        if (c.isLetter() && c.unicode() < 0x80) {
            while (j < run.size() && run[j].isLetter() && run[j].unicode() < 0x80)
                ++j;
            const QStringView part = run.mid(i, j - i);
            const QString said = lexicon ? lexicon(part) : QString();
            // A short option's letters (-lt, -aU) are spelled; -name is a word.
            const bool shortOption =
                i == 1 && run[0] == u'-' && !pronounceable(part.toString().toLower().toStdString());
            if (!said.isEmpty())
                out << said;
            else if (shortOption)
                out << letterNames(part);
            else
                out << wordReading(part);
            leading = false;
        } else if (c.isDigit() && c.unicode() < 0x80) {
            while (j < run.size() && run[j].isDigit() && run[j].unicode() < 0x80)
                ++j;
            const std::string digits = run.mid(i, j - i).toString().toStdString();
            out << (digits.size() > 4 || (digits.size() > 1 && digits[0] == '0')
                        ? Numbers::japaneseDigits(digits)
                        : Numbers::japaneseCardinal(digits));
            leading = false;
        } else if (c == u'-') {
            // A hyphen inside a word is not said: Wi-Fi, utf-8.
            if (leading || j == run.size())
                out << QStringLiteral("ハイフン");
        } else if (c == u'.') {
            out << QStringLiteral("ドット");
        } else if (const Mark* m = markOf(c)) {
            out << QString::fromUtf16(m->name);
        }
        i = j;
    }
    return out;
}

class Reader {
public:
    Reader(const QString& text, bool names, const LexiconSnapshot* lexicon)
        : m_written(text), m_text(normalized(text)), m_names(names),
          m_lexicon(lexicon && !lexicon->empty() ? lexicon : nullptr)
    {
    }

    std::vector<SpokenWord> run(const std::vector<ReadingSpan>& spans)
    {
        m_spans = &spans;
        // Neighbouring spans read plainly go to MeCab together: a number in
        // a cardinal context and the counter after it belong together.
        std::size_t i = 0;
        while (i < spans.size()) {
            if (isPlain(spans[i])) {
                std::size_t j = i;
                while (j + 1 < spans.size() && isPlain(spans[j + 1]))
                    ++j;
                readPlainWithAddresses(spans[i].begin, spans[j].end);
                i = j + 1;
            } else {
                readSpan(spans[i]);
                ++i;
            }
        }
        return std::move(m_words);
    }

private:
    static bool isPlain(const ReadingSpan& s)
    {
        return !s.spell && (s.context == ReadingContext::Plain || s.context == ReadingContext::Cardinal ||
                            s.context == ReadingContext::Decimal || s.context == ReadingContext::Address);
    }

    void word(const QString& text, int begin, int end, bool attach = false)
    {
        if (text.isEmpty())
            return;
        SpokenWord w;
        w.text = text;
        w.begin = begin;
        w.end = end;
        w.attach = attach && !m_words.empty() && !m_blank;
        m_words.push_back(std::move(w));
        m_blank = false;
    }
    void words(const QStringList& list, int begin, int end)
    {
        for (const QString& w : list)
            word(w, begin, end);
    }

    // A punctuation mark: a pause for the engine, its name when asked for.
    void mark(const Mark& m, int pos)
    {
        // A dot inside a word of Latin letters and digits ("Node.js", "e.g.") is no full stop.
        if (m.c == u'.' && pos > 0 && pos + 1 < m_text.size() && isAsciiLetter(m_text[pos + 1]) &&
            (isAsciiLetter(m_text[pos - 1]) || isAsciiDigit(m_text[pos - 1]))) {
            if (m_names)
                word(QString::fromUtf16(m.name), pos, pos + 1);
            m_blank = true;
            return;
        }
        if (m_names)
            word(QString::fromUtf16(m.name), pos, pos + 1);
        const char16_t* pause = m.kind == Pause      ? u","
                                : m.kind == Period   ? u"."
                                : m.kind == Question ? u"?"
                                : m.kind == Exclaim  ? u"!"
                                                     : nullptr;
        if (pause && !m_words.empty()) {
            SpokenWord& last = m_words.back();
            if (!last.sentenceEnd && !last.text.endsWith(u',')) {
                last.text += QString::fromUtf16(pause);
                last.end = std::max(last.end, pos + 1);
            }
            last.sentenceEnd = last.sentenceEnd || m.kind != Pause;
        } else if (!m_names && m.kind == Said) {
            word(QString::fromUtf16(m.name), pos, pos + 1);
        }
        m_blank = true;
    }

    void readSymbols(int begin, int end)
    {
        bool foreign = false; // within a run of letters named once
        for (int i = begin; i < end; ++i) {
            const QChar c = m_text[i];
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                m_blank = true;
            } else if (const Mark* m = markOf(c)) {
                mark(*m, i);
            } else if (isHiragana(c) || isKatakana(c)) {
                word(katakanaOf(QStringView(m_text).mid(i, 1)), i, i + 1, true);
            } else if (isAsciiLetter(c)) {
                word(letterName(c), i, i + 1);
            } else if (isAsciiDigit(c)) {
                word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
            } else if (c.isLetter() || c.isSurrogate()) {
                int units = 1;
                const bool inForeignRun = foreign;
                const QString r = letterReading(i, &units, {}, &foreign);
                if (!foreign || !inForeignRun)
                    word(r, i, i + units);
                else
                    m_words.back().end = i + units;
                i += units - 1;
                continue;
            }
            foreign = false;
            // Signs without a name have no reading: better unsaid than named as a "letter".
        }
    }

    // MeCab's nodes for [begin, end) of the text.
    std::vector<Node> analyse(int begin, int end)
    {
        std::vector<Node> nodes;
        Analyser& a = analyser();
        // UTF-8 for MeCab, and for each of its bytes the position of its character.
        std::string utf8;
        std::vector<int> position;
        utf8.reserve(std::size_t(end - begin) * 3);
        position.reserve(std::size_t(end - begin) * 3 + 1);
        for (int i = begin; i < end;) {
            char32_t cp = m_text[i].unicode();
            int units = 1;
            if (cp == kNothing) {
                ++i;
                continue;
            }
            if (QChar::isHighSurrogate(cp) && i + 1 < end && m_text[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(m_text[i], m_text[i + 1]);
                units = 2;
            } else if (QChar::isSurrogate(cp)) {
                cp = 0xFFFD;
            }
            char bytes[4];
            int n = 0;
            if (cp < 0x80) {
                bytes[n++] = char(cp);
            } else if (cp < 0x800) {
                bytes[n++] = char(0xC0 | (cp >> 6));
                bytes[n++] = char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                bytes[n++] = char(0xE0 | (cp >> 12));
                bytes[n++] = char(0x80 | ((cp >> 6) & 0x3F));
                bytes[n++] = char(0x80 | (cp & 0x3F));
            } else {
                bytes[n++] = char(0xF0 | (cp >> 18));
                bytes[n++] = char(0x80 | ((cp >> 12) & 0x3F));
                bytes[n++] = char(0x80 | ((cp >> 6) & 0x3F));
                bytes[n++] = char(0x80 | (cp & 0x3F));
            }
            utf8.append(bytes, std::size_t(n));
            position.insert(position.end(), std::size_t(n), i);
            i += units;
        }
        position.push_back(end);
        if (!a.tagger || !a.lattice) {
            // Without the dictionary every character stands alone.
            for (int i = begin; i < end;) {
                Node n;
                int units = 1;
                codePointAt(i, &units);
                n.begin = i;
                n.end = i + units;
                n.blankBefore = i > begin && m_text[i - 1] == u' ';
                if (m_text[i] != u' ' && m_text[i] != kNothing)
                    nodes.push_back(n);
                i += units;
            }
            return nodes;
        }
        a.lattice->set_sentence(utf8.data(), utf8.size());
        if (!a.tagger->parse(a.lattice.get()))
            return nodes;
        for (const MeCab::Node* n = a.lattice->bos_node(); n; n = n->next) {
            if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->length == 0)
                continue;
            Node node;
            const std::size_t offset = std::size_t(n->surface - utf8.data());
            node.begin = position[offset];
            node.end = position[std::min(offset + n->length, std::size_t(utf8.size()))];
            node.blankBefore = n->rlength != n->length;
            // Fields: part of speech, its subdivisions, ..., reading (7), pronunciation (8).
            const std::string_view feature(n->feature);
            std::size_t field = 0, start = 0;
            for (std::size_t k = 0; k <= feature.size(); ++k) {
                if (k < feature.size() && feature[k] != ',')
                    continue;
                const std::string_view value = feature.substr(start, k - start);
                if (field == 0)
                    node.pos1 = value;
                else if (field == 1)
                    node.pos2 = value;
                else if (field == 8 && value != "*")
                    node.pron = QString::fromUtf8(value.data(), qsizetype(value.size()));
                ++field;
                start = k + 1;
            }
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    QStringView surface(const Node& n) const { return QStringView(m_text).mid(n.begin, n.end - n.begin); }

    bool isNumeric(const Node& n) const
    {
        const QStringView s = surface(n);
        if (all(s, isAsciiDigit))
            return true;
        return n.pos2 == "数" && all(s, Numbers::isKanjiNumeral);
    }

    // The part of speech a partofsp tag gives the text at a position.
    int partOfSpeechAt(int pos) const
    {
        const auto after = std::upper_bound(m_spans->begin(), m_spans->end(), pos,
                                            [](int p, const ReadingSpan& s) { return p < s.begin; });
        return after == m_spans->begin() ? 0 : std::prev(after)->partOfSpeech;
    }

    static bool isLatinOrDigit(QChar c)
    {
        const char16_t u = c.unicode();
        return isAsciiLetter(c) || isAsciiDigit(c) || (u >= 0xFF10 && u <= 0xFF19) ||
               (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
    }

    // The lexicon word at pos within [pos, end), its length, and what it says; 0 when none.
    int lexiconMatch(int pos, int end, QString* said) const
    {
        const LexiconEntry* entry = nullptr;
        const int length = int(m_lexicon->longestMatchAt(
            PhoneConvert::kJapanese, QStringView(m_written).left(end), pos, partOfSpeechAt(pos), &entry));
        if (length <= 0 || !entry)
            return 0;
        // A Latin word stands whole: "PC" is not found in "PCB".
        if ((isLatinOrDigit(m_written[pos]) && pos > 0 && isLatinOrDigit(m_written[pos - 1])) ||
            (isLatinOrDigit(m_written[pos + length - 1]) && pos + length < m_written.size() &&
             isLatinOrDigit(m_written[pos + length])))
            return 0;
        // Nor "json" in "config.json": a run joined by dots or hyphens is read by its parts.
        const auto joined = [this](int joiner, int beyond) {
            return joiner >= 0 && beyond >= 0 && beyond < m_written.size() &&
                   isLatinJoiner(m_written[joiner]) && isLatinOrDigit(m_written[beyond]);
        };
        if ((isLatinOrDigit(m_written[pos]) && joined(pos - 1, pos - 2)) ||
            (isLatinOrDigit(m_written[pos + length - 1]) && joined(pos + length, pos + length + 1)))
            return 0;
        *said = PhoneConvert::toSpeakable(PhoneConvert::kJapanese, entry->pronunciation);
        return said->isEmpty() ? 0 : length;
    }

    void readPlain(int begin, int end)
    {
        if (!m_lexicon) {
            readAnalysed(begin, end);
            return;
        }
        // Lexicon words first; MeCab reads the text between them.
        int from = begin;
        for (int i = begin; i < end; ++i) {
            if (m_written[i].isLowSurrogate() || m_text[i] == u' ')
                continue;
            QString said;
            const int length = lexiconMatch(i, end, &said);
            if (length == 0)
                continue;
            readAnalysed(from, i);
            word(said, i, i + length);
            // Its marks end a sentence as a full stop in the text would.
            m_words.back().sentenceEnd = said.endsWith(u'.') || said.endsWith(u'?') || said.endsWith(u'!');
            m_minus = false;
            m_lastCounter.clear();
            from = i + length;
            i = from - 1;
        }
        readAnalysed(from, end);
    }

    void readAnalysed(int begin, int end)
    {
        // Pieces end after a sentence mark or a blank, so nothing read together is cut.
        int start = begin;
        while (start < end) {
            int stop = end;
            if (end - start > kChunkLength) {
                stop = start + kChunkLength;
                for (int k = start + kChunkLength; k < std::min(end, start + 2 * kChunkLength); ++k) {
                    const QChar c = m_text[k];
                    if (c == u'。' || c == u'、' || c == u' ' || c == u'\n' || c == u'!' || c == u'?') {
                        stop = k + 1;
                        break;
                    }
                }
                // Nor is a character written with a pair of units, or what stands in for its second.
                while (stop > start + 1 && stop < end &&
                       (m_text[stop].isLowSurrogate() || m_text[stop] == kNothing))
                    --stop;
            }
            readNodes(signsApart(analyse(start, stop)));
            start = stop;
        }
    }

    static bool attaches(const Node& n)
    {
        if (n.pos1 == "助詞" || n.pos1 == "助動詞" || n.pos2 == "接尾")
            return true;
        return (n.pos1 == "動詞" || n.pos1 == "形容詞") && n.pos2 == "非自立";
    }

    QString readingOf(const Node& n)
    {
        if (!n.pron.isEmpty() && all(n.pron, isKatakana))
            return n.pron;
        QString out;
        bool foreign = false; // within a run of letters named once
        for (int i = n.begin; i < n.end;) {
            int units = 1;
            bool unread = false;
            const QString r = letterReading(i, &units, out, &unread);
            if (!unread || !foreign)
                out += r;
            foreign = unread;
            i += units;
        }
        return out;
    }

    // The code point at pos and how many UTF-16 units it takes.
    char32_t codePointAt(int pos, int* units) const
    {
        *units = 1;
        const QChar c = m_text[pos];
        if (c.isHighSurrogate() && pos + 1 < m_text.size() && m_text[pos + 1].isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(c, m_text[pos + 1]);
        }
        return c.unicode();
    }
    // The code points next to [begin, end), past what normalized() left empty; 0 at the ends.
    char32_t codePointBefore(int begin) const
    {
        int i = begin - 1;
        while (i >= 0 && m_text[i] == kNothing)
            --i;
        if (i < 0)
            return 0;
        if (m_text[i].isLowSurrogate() && i > 0 && m_text[i - 1].isHighSurrogate())
            return QChar::surrogateToUcs4(m_text[i - 1], m_text[i]);
        return m_text[i].unicode();
    }
    char32_t codePointAfter(int end) const
    {
        int i = end;
        while (i < m_text.size() && m_text[i] == kNothing)
            ++i;
        int units = 1;
        return i < m_text.size() ? codePointAt(i, &units) : 0;
    }

    static bool isKanji(char32_t c)
    {
        return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
               (c >= 0x20000 && c <= 0x3FFFF);
    }

    // The letter at pos read on its own, for text MeCab has no word for;
    // `before` is what is said just before it (an iteration mark repeats it).
    // A letter is never left unsaid: one with no reading at all is a モジ
    // (`unread` tells so).
    QString letterReading(int pos, int* units, const QString& before, bool* unread = nullptr)
    {
        if (unread)
            *unread = false;
        const char32_t c = codePointAt(pos, units);
        if (c == kNothing)
            return {};
        if (c < 0x10000 && (isHiragana(QChar(char16_t(c))) || isKatakana(QChar(char16_t(c)))))
            return katakanaOf(QStringView(m_text).mid(pos, 1));
        if (c == U'ゝ' || c == U'ヽ' || c == U'ゞ' || c == U'ヾ') {
            const QString& said = before.isEmpty() && !m_words.empty() ? m_words.back().text : before;
            const auto last = std::find_if(said.rbegin(), said.rend(), isKatakana);
            if (last == said.rend())
                return {};
            const bool voiced = c == U'ゞ' || c == U'ヾ';
            // The voiced kana is the one after it when it decomposes into it and the voiced mark.
            const QChar next(char16_t(last->unicode() + 1));
            return voiced && next.decomposition() == QString(*last) + QChar(0x3099) ? QString(next)
                                                                                    : QString(*last);
        }
        if (c == U'々') {
            int previousUnits = 1;
            const char32_t kanji = codePointBefore(pos);
            const int at = pos - (QChar::requiresSurrogates(kanji) ? 2 : 1);
            return isKanji(kanji) && at >= 0 && codePointAt(at, &previousUnits) == kanji
                       ? letterReading(at, &previousUnits, before)
                       : QString();
        }
        if (isKanji(c)) {
            QString r = c < 0x10000 ? singleReading(QChar(char16_t(c))) : QString();
            if (r.isEmpty())
                r = kanjidicReading(c, pos, pos + *units);
            return r.isEmpty() ? QStringLiteral("カンジ") : r;
        }
        if (const char16_t* kana = smallKatakana(c))
            return QString::fromUtf16(kana);
        if (!QChar::isLetter(c) || (c < 0x80 && !isAsciiLetter(QChar(char16_t(c)))))
            return {};
        if (c < 0x80)
            return letterName(QChar(char16_t(c)));
        const QString r = c < 0x10000 ? singleReading(QChar(char16_t(c))) : QString();
        if (!r.isEmpty())
            return r;
        if (unread)
            *unread = true;
        return QStringLiteral("モジ");
    }

    // Katakana written small for Ainu (ㇰ ㇱ ...) as the ordinary ones; nullptr for any other.
    static const char16_t* smallKatakana(char32_t c)
    {
        static constexpr const char16_t* kSmall[] = {u"ク", u"シ", u"ス", u"ト", u"ヌ", u"ハ", u"ヒ", u"フ",
                                                     u"ヘ", u"ホ", u"ム", u"ラ", u"リ", u"ル", u"レ", u"ロ"};
        if (c >= 0x31F0 && c <= 0x31FF)
            return kSmall[c - 0x31F0];
        return c == U'ゟ' ? u"ヨリ" : c == U'ヿ' ? u"コト" : nullptr;
    }

    // A kanji the dictionary does not know, by KANJIDIC: its on'yomi within
    // a run of kanji, its kun'yomi alone or before kana (檸檬 ネイモー, 鑿を ノミヲ).
    QString kanjidicReading(char32_t c, int begin, int end) const
    {
        const Kanjidic& table = Kanjidic::shared();
        const bool compound = isKanji(codePointBefore(begin)) || isKanji(codePointAfter(end));
        const QString first = compound ? table.on(c) : table.kun(c);
        return first.isEmpty() ? (compound ? table.kun(c) : table.on(c)) : first;
    }

    QString singleReading(QChar c)
    {
        Analyser& a = analyser();
        if (!a.tagger || !a.lattice || c.isSurrogate())
            return {};
        const QByteArray utf8 = QString(c).toUtf8();
        a.lattice->set_sentence(utf8.constData(), std::size_t(utf8.size()));
        if (!a.tagger->parse(a.lattice.get()))
            return {};
        for (const MeCab::Node* n = a.lattice->bos_node(); n; n = n->next) {
            if (n->stat != MECAB_NOR_NODE)
                continue;
            const QStringList fields = QString::fromUtf8(n->feature).split(u',');
            if (fields.size() > 8 && all(fields[8], isKatakana))
                return fields[8];
        }
        return {};
    }

    static bool isHyphen(QChar c) { return c == u'-'; }
    static bool isJoiner(QChar c) { return isLatinJoiner(c); }
    bool latinOrDigits(const Node& n) const
    {
        return all(surface(n), isAsciiLetter) || all(surface(n), isAsciiDigit);
    }

    // The last node of the Latin run that starts at node k (MeCab cuts
    // "--help", "Wi-Fi", "config.json" into pieces), or nodes.size() when none starts there.
    std::size_t latinRun(const std::vector<Node>& nodes, std::size_t k) const
    {
        const std::size_t count = nodes.size();
        std::size_t first = k;
        // The hyphens of a command-line option, after a blank or at the start.
        if (all(surface(nodes[k]), isHyphen) &&
            (nodes[k].begin == 0 || !isLatinOrDigit(m_text[nodes[k].begin - 1]))) {
            while (first + 1 < count && !nodes[first + 1].blankBefore &&
                   all(surface(nodes[first + 1]), isHyphen))
                ++first;
            if (first + 1 >= count || nodes[first + 1].blankBefore ||
                !all(surface(nodes[first + 1]), isAsciiLetter))
                return count;
            ++first;
        }
        if (!all(surface(nodes[first]), isAsciiLetter))
            return count;
        std::size_t j = first;
        while (j + 1 < count && !nodes[j + 1].blankBefore) {
            if (latinOrDigits(nodes[j + 1])) {
                ++j;
            } else if (all(surface(nodes[j + 1]), isJoiner) && j + 2 < count && !nodes[j + 2].blankBefore &&
                       latinOrDigits(nodes[j + 2])) {
                j += 2;
            } else {
                break;
            }
        }
        return j;
    }

    // What the application lexicon says for a part of a Latin run; empty when nothing.
    QString lexiconReading(QStringView part) const
    {
        const LexiconEntry* entry = m_lexicon ? m_lexicon->find(PhoneConvert::kJapanese, part) : nullptr;
        return entry ? PhoneConvert::toSpeakable(PhoneConvert::kJapanese, entry->pronunciation) : QString();
    }

    void readNodes(const std::vector<Node>& nodes)
    {
        const std::size_t count = nodes.size();
        for (std::size_t k = 0; k < count; ++k) {
            const Node& n = nodes[k];
            if (n.blankBefore)
                m_blank = true;
            const QStringView s = surface(n);
            if (isRange(nodes, k)) {
                word(QStringLiteral("カラ"), n.begin, n.end, true);
                continue;
            }
            // A minus sign directly before a number that does not follow a word.
            if (s == u"-" && k + 1 < count && isNumeric(nodes[k + 1]) && !nodes[k + 1].blankBefore &&
                (k == 0 || n.blankBefore ||
                 (!isNumeric(nodes[k - 1]) && !all(surface(nodes[k - 1]), isAsciiLetter)))) {
                m_minus = true;
                continue;
            }
            if ((s == u"~" || s == u"〜") && k > 0 && k + 1 < count && rangeSide(nodes[k - 1]) &&
                rangeSide(nodes[k + 1])) {
                word(QStringLiteral("カラ"), n.begin, n.end, true);
                continue;
            }
            if (s == u"-" && blockNumber(nodes, k)) {
                word(QStringLiteral("ノ"), n.begin, n.end, true);
                continue;
            }
            if (const QString day = weekday(nodes, k); !day.isEmpty()) {
                word(day, n.begin, n.end);
                m_lastCounter.clear();
                continue;
            }
            // a/b: a slash between Latin words is said.
            if (s == u"/" && k > 0 && k + 1 < count && !n.blankBefore && !nodes[k + 1].blankBefore &&
                all(surface(nodes[k - 1]), isAsciiLetter) && all(surface(nodes[k + 1]), isAsciiLetter)) {
                word(QStringLiteral("スラッシュ"), n.begin, n.end);
                continue;
            }
            if (isNumeric(n)) {
                k = readNumber(nodes, k);
                continue;
            }
            if (std::size_t last = k; readNumberWord(nodes, k, &last)) {
                k = last;
                continue;
            }
            m_minus = false;
            if (const std::size_t last = latinRun(nodes, k); last < count) {
                const int b = nodes[k].begin, e = nodes[last].end;
                words(latinRunReading(QStringView(m_text).mid(b, e - b),
                                      [this](QStringView part) { return lexiconReading(part); }),
                      b, e);
                m_lastCounter.clear();
                k = last;
                continue;
            }
            // Signs, except Greek letters, which MeCab names (α アルファ).
            if ((n.pos1 == "記号" || markOf(s.front()) || s.front().isSpace()) &&
                !(s.front().isLetter() && !n.pron.isEmpty() && all(n.pron, isKatakana))) {
                readSymbols(n.begin, n.end);
                continue;
            }
            if (const QString settled = homograph(nodes, k); !settled.isEmpty()) {
                word(settled, n.begin, n.end, attaches(n));
                m_lastCounter.clear();
                continue;
            }
            const QString reading = !volitional(n, s) ? readingOf(n)
                                    : s == u"よう"    ? QStringLiteral("ヨー")
                                                      : QStringLiteral("ー");
            if (reading.isEmpty())
                continue;
            word(reading, n.begin, n.end, attaches(n));
            m_lastCounter.clear();
        }
    }

    // What stands on either side of a range sign read カラ: 東京～大阪, 10時～12時.
    bool rangeSide(const Node& n) const
    {
        const QStringView s = surface(n);
        return s.front().isLetterOrNumber() &&
               (isNumeric(n) || n.pos1 == "名詞" || n.pos1 == "接頭詞" || all(s, isAsciiLetter));
    }

    // The hyphen of a block address after a place (千代田区1-2-3 イチノ ニノ サン).
    bool blockNumber(const std::vector<Node>& nodes, std::size_t k) const
    {
        if (k == 0 || k + 1 >= nodes.size() || !isNumeric(nodes[k - 1]) || !isNumeric(nodes[k + 1]) ||
            nodes[k].blankBefore || nodes[k + 1].blankBefore)
            return false;
        std::size_t i = k - 1;
        while (i > 0 && !nodes[i].blankBefore && (isNumeric(nodes[i - 1]) || surface(nodes[i - 1]) == u"-"))
            --i;
        if (i == 0 || nodes[i].blankBefore)
            return false;
        const QStringView place = surface(nodes[i - 1]);
        return QStringView(u"区町村市郡目地").contains(place.back());
    }

    // A weekday written with one kanji in a list or range (月～金, 月・水・金)
    // or in brackets after a date (5日(月) ゲツヨービ); empty for any other node.
    QString weekday(const std::vector<Node>& nodes, std::size_t k) const
    {
        static constexpr char16_t kDays[] = u"月火水木金土日";
        static const char16_t* const kReadings[] = {u"ゲツ", u"カ", u"スイ", u"モク",
                                                    u"キン", u"ド", u"ニチ"};
        const QStringView s = surface(nodes[k]);
        const qsizetype day = s.size() == 1 ? QStringView(kDays).indexOf(s.front()) : -1;
        if (day < 0)
            return {};
        const auto dayAt = [&](std::size_t i) {
            const QStringView t = surface(nodes[i]);
            return QStringView(kDays).contains(t.front()) && (t.size() == 1 || t.mid(1).startsWith(u"曜"));
        };
        const auto joins = [&](std::size_t i) {
            const QStringView t = surface(nodes[i]);
            return t == u"~" || t == u"〜" || t == u"・" || t == u"-";
        };
        const bool listed = (k + 2 < nodes.size() && joins(k + 1) && dayAt(k + 2)) ||
                            (k >= 2 && joins(k - 1) && dayAt(k - 2));
        if (listed)
            return QString::fromUtf16(kReadings[day]);
        const bool bracketed = k >= 2 && k + 1 < nodes.size() && surface(nodes[k - 1]) == u"(" &&
                               surface(nodes[k + 1]) == u")" && surface(nodes[k - 2]) == u"日";
        return bracketed ? QString::fromUtf16(kReadings[day]) + QStringLiteral("ヨービ") : QString();
    }

    // Words MeCab settles wrongly for their context, read as the context
    // says; empty where MeCab's reading stands.
    QString homograph(const std::vector<Node>& nodes, std::size_t k) const
    {
        const Node& n = nodes[k];
        const QStringView s = surface(n);
        // Most words start with none of these: they are let through at once.
        if (!QStringView(u"雨中今値人市行描開辛方日").contains(s.front()))
            return {};
        const auto at = [&](std::ptrdiff_t i) {
            return i >= 0 && std::size_t(i) < nodes.size() ? surface(nodes[std::size_t(i)]) : QStringView();
        };
        const auto in = [](QStringView word, std::initializer_list<QStringView> set) {
            return !word.isEmpty() && std::find(set.begin(), set.end(), word) != set.end();
        };
        const std::ptrdiff_t i = std::ptrdiff_t(k);
        const auto sentenceHas = [&](std::initializer_list<QStringView> set) {
            for (std::ptrdiff_t j = i - 1; j >= 0 && !endsSentence(at(j)); --j) {
                if (in(at(j), set))
                    return true;
            }
            for (std::ptrdiff_t j = i + 1; std::size_t(j) < nodes.size() && !endsSentence(at(j)); ++j) {
                for (QStringView w : set) {
                    if (at(j).startsWith(w))
                        return true;
                }
            }
            return false;
        };
        const QString& pron = n.pron;

        // 一日中雨: MeCab takes 雨 for the suffix of 雷雨.
        if (s == u"雨" && pron == u"ウ")
            return QStringLiteral("アメ");
        // 一日中, 一年中, 一晩中: the whole span is ジュー.
        if (s == u"中" && pron == u"チュー" && in(at(i - 1), {u"日", u"年", u"晩"}) &&
            in(at(i - 2), {u"一", u"1"}))
            return QStringLiteral("ジュー");
        // 今日は、 and 今日は。 opening a sentence are a greeting.
        if (s == u"今日" && at(i + 1) == u"は" && (i == 0 || endsSentence(at(i - 1)) || at(i - 1) == u"「") &&
            greetingFollows(nodes, k + 2))
            return QStringLiteral("コンニチ");
        // The value of a program or a sum; the price only with what prices do (値が上がる).
        if (s == u"値" && pron == u"ネ" && n.pos2 == "一般") {
            const QStringView verb = at(i + 2);
            const bool price =
                in(at(i + 1), {u"が", u"を", u"も", u"は", u"の"}) &&
                (verb.startsWith(u"上が") || verb.startsWith(u"下が") || verb.startsWith(u"上げ") ||
                 verb.startsWith(u"下げ") || verb.startsWith(u"張") || verb.startsWith(u"付") ||
                 verb.startsWith(u"つ") || verb.startsWith(u"高") || verb.startsWith(u"安") ||
                 verb.startsWith(u"崩") || verb.startsWith(u"いくら") || verb.startsWith(u"幾ら"));
            return price ? QString() : QStringLiteral("アタイ");
        }
        // 人気のない夜道: no people about, not no popularity.
        if (s == u"人気" && in(at(i + 1), {u"の", u"が", u"も"}) &&
            in(at(i + 2), {u"ない", u"無い", u"なく", u"無く"}) &&
            (in(at(i + 3), {u"道",   u"夜道", u"路地", u"通り", u"場所", u"ところ", u"所",
                            u"廊下", u"森",   u"山道", u"海岸", u"浜辺", u"夜",     u"裏通り",
                            u"裏道", u"小道", u"林",   u"屋敷", u"一角", u"深夜"}) ||
             in(at(i - 2), {u"辺り", u"あたり", u"周囲", u"周り", u"付近", u"辺"})))
            return QStringLiteral("ヒトケ");
        // The market where fish and vegetables are bought, not the market of trade.
        if (s == u"市場" && pron == u"シジョー" && (i == 0 || nodes[k - 1].pos1 != "名詞") &&
            sentenceHas({u"魚", u"野菜", u"果物", u"肉", u"鮮魚", u"青果", u"買", u"朝市"}))
            return QStringLiteral("イチバ");
        // 7人で行った, 車で行った: going somewhere, not carrying something out.
        if (s.startsWith(u"行っ") && pron.startsWith(u"オコナッ")) {
            const QStringView before = at(i - 1);
            const bool going =
                in(before, {u"に", u"へ", u"と", u"まで", u"もう", u"また", u"よく"}) ||
                (before == u"で" &&
                 (in(at(i - 2), {u"人", u"名", u"皆", u"みんな", u"家族", u"車", u"電車", u"バス", u"自転車",
                                 u"徒歩", u"タクシー", u"飛行機", u"新幹線", u"船"}) ||
                  (i >= 2 && nodes[k - 2].pos2 == "接尾" && at(i - 2) == u"人")));
            return going ? QStringLiteral("イッ") + pron.mid(4) : QString();
        }
        // 絵を描いた: drawing a picture is かく.
        if (s.startsWith(u"描") && pron.startsWith(u"エガ") &&
            in(at(i - 1), {u"を", u"に", u"も", u"は", u"で"}) &&
            in(at(i - 2), {u"絵", u"図", u"線", u"円", u"地図", u"漫画", u"マンガ", u"イラスト", u"似顔絵",
                           u"丸", u"四角", u"三角", u"グラフ", u"図形", u"模様", u"文字", u"字", u"設計図"}))
            return QStringLiteral("カ") + pron.mid(2);
        // ドアが開いた: a door opens by itself (あく); a file is opened (ひらく).
        if (s.startsWith(u"開") && pron.startsWith(u"ヒラ") && at(i - 1) == u"が" &&
            in(at(i - 2), {u"ドア", u"窓", u"扉", u"戸", u"蓋", u"ふた", u"門", u"穴", u"口", u"鍵", u"幕"}))
            return QStringLiteral("ア") + pron.mid(2);
        // カレーが辛い: hot food, not a hard time.
        if (s.startsWith(u"辛") && pron.startsWith(u"ツラ") &&
            (in(at(i - 2), {u"カレー", u"料理", u"ラーメン", u"スープ", u"味", u"唐辛子", u"キムチ",
                            u"わさび", u"味噌", u"ソース", u"麻婆豆腐", u"口"}) ||
             in(at(i + 1), {u"料理", u"物", u"もの", u"食べ物", u"味", u"カレー", u"ラーメン", u"スープ"})))
            return QStringLiteral("カラ") + pron.mid(2);
        // 日本 and 日本人 are said ニホン; the bank keeps its name.
        if (s == u"日本" && pron == u"ニッポン" && at(i + 1) != u"銀行")
            return QStringLiteral("ニホン");
        // あの方: a person spoken of with respect.
        if (s == u"方" && at(i - 1) == u"あの")
            return QStringLiteral("カタ");
        return {};
    }

    static bool endsSentence(QStringView s) { return s == u"。" || s == u"!" || s == u"?" || s == u"."; }

    // What follows 今日は when it is a greeting: the end, a full stop, or a
    // comma and a name (今日は、皆さん。); never a question (今日は？).
    bool greetingFollows(const std::vector<Node>& nodes, std::size_t k) const
    {
        if (k >= nodes.size() || (endsSentence(surface(nodes[k])) && surface(nodes[k]) != u"?"))
            return true;
        if (surface(nodes[k]) != u"、" && surface(nodes[k]) != u",")
            return false;
        std::size_t j = k + 1;
        while (j < nodes.size() && j < k + 4 && nodes[j].pos1 == "名詞")
            ++j;
        return j > k + 1 &&
               (j == nodes.size() || endsSentence(surface(nodes[j])) || surface(nodes[j]) == u"、");
    }

    // The auxiliary う of ましょう, でしょう, だろう, 行こう lengthens the o-row
    // mora before it, as よう is ヨー: speech has [oː] there, never [ou].
    bool volitional(const Node& n, QStringView s) const
    {
        if (n.pos1 != "助動詞" || m_words.empty() || m_words.back().end != n.begin || m_blank)
            return false;
        if (s == u"よう")
            return true;
        const QString& before = m_words.back().text;
        return s == u"う" && !before.isEmpty() &&
               QStringView(u"オコゴソゾトドノホボポモヨョロヲォ").contains(before.back());
    }

    // Reads the number that starts at node k with what belongs to it; returns the last node used.
    std::size_t readNumber(const std::vector<Node>& nodes, std::size_t k)
    {
        const std::size_t count = nodes.size();
        if (!m_minus && m_currency.isEmpty() && all(surface(nodes[k]), isAsciiDigit)) {
            // Times, dates, phone numbers and the like, when they end where a word of MeCab ends.
            const Numbers::Formatted f = Numbers::japaneseFormatted(m_text, nodes[k].begin);
            const std::size_t last = nodeEndingAt(nodes, k, nodes[k].begin + f.length, true);
            if (f.length > 0 && last < count) {
                words(f.words, nodes[k].begin, nodes[last].end);
                m_lastCounter.clear();
                return last;
            }
        }
        std::size_t j = k;
        QString run;
        bool lastAscii = false;
        while (j < count && (j == k || !nodes[j].blankBefore)) {
            const QStringView s = surface(nodes[j]);
            if (isNumeric(nodes[j])) {
                run += s;
                lastAscii = all(s, isAsciiDigit);
                ++j;
            } else if (s == u"," && lastAscii && j + 1 < count && !nodes[j + 1].blankBefore &&
                       surface(nodes[j + 1]).size() == 3 && all(surface(nodes[j + 1]), isAsciiDigit)) {
                run += s;
                ++j;
            } else {
                break;
            }
        }
        QString decimals;
        if (j + 1 < count && lastAscii && surface(nodes[j]) == u"." && !nodes[j].blankBefore &&
            !nodes[j + 1].blankBefore && all(surface(nodes[j + 1]), isAsciiDigit)) {
            decimals = surface(nodes[j + 1]).toString();
            j += 2;
        }
        const int begin = nodes[k].begin;
        int end = nodes[j - 1].end;
        if (m_minus) {
            word(QStringLiteral("マイナス"), begin - 1, begin);
            m_minus = false;
        }
        const QString currency = std::exchange(m_currency, QString());
        const std::string digits = Numbers::fromKanji(run);
        if (digits.empty()) {
            // Not one number after all ("一二三四" as a list is still read as written).
            for (std::size_t i = k; i < j; ++i) {
                const QStringView s = surface(nodes[i]);
                if (all(s, isAsciiDigit))
                    words(Numbers::japaneseCardinal(s.toUtf8().toStdString()), nodes[i].begin, nodes[i].end);
                else
                    word(readingOf(nodes[i]), nodes[i].begin, nodes[i].end);
            }
            words(currency.isEmpty() ? QStringList() : QStringList{currency}, begin, end);
            return j - 1;
        }
        // A counter or unit after the number, ending where a word of MeCab ends; a
        // unit in Latin letters may stand one blank away (5 km).
        int gap = 0;
        int counterLength = Numbers::japaneseCounterLength(QStringView(m_text).mid(end, 8));
        if (counterLength == 0 && lastAscii && end + 1 < m_text.size() && m_text[end] == u' ' &&
            isAsciiLetter(m_text[end + 1])) {
            gap = 1;
            counterLength = Numbers::japaneseCounterLength(QStringView(m_text).mid(end + 1, 8));
        }
        const QStringView counter = QStringView(m_text).mid(end + gap, counterLength);
        std::size_t counterEnd = counterLength > 0 && currency.isEmpty()
                                     ? nodeEndingAt(nodes, j, end + gap + counterLength, gap > 0)
                                     : count;
        // A lone A is an ampere only where a current is plain: 1.5A, 30A.
        if (counter == u"A" && decimals.isEmpty() &&
            (Numbers::smallValue(digits) < 10 || Numbers::smallValue(digits) % 5 != 0))
            counterEnd = count;
        const bool leadingZero = digits.size() > 1 && digits[0] == '0';
        QStringList parts;
        if (!decimals.isEmpty()) {
            const bool counted = counterEnd < count;
            parts =
                Numbers::japaneseDecimal(digits, decimals.toStdString(), counted ? counter : QStringView());
            if (counted) {
                end += gap + counterLength;
                j = counterEnd + 1;
            }
            m_lastCounter = counted ? counter.toString() : QString();
        } else if (counterEnd < count && !leadingZero) {
            parts = Numbers::japaneseWithCounter(digits, counter, m_lastCounter == u"月");
            m_lastCounter = counter.toString();
            end += gap + counterLength;
            j = counterEnd + 1;
        } else {
            parts = leadingZero ? Numbers::japaneseDigits(digits) : Numbers::japaneseCardinal(digits);
            m_lastCounter.clear();
        }
        if (!currency.isEmpty()) {
            parts << currency;
            m_lastCounter = currency;
        }
        words(parts, begin, end);
        return j - 1;
    }

    // MeCab keeps runs of signs together ("%~", "%、", "~$"); next to a number
    // each sign goes alone, so that 10%～20% has its unit, its range and its sign.
    std::vector<Node> signsApart(std::vector<Node> nodes) const
    {
        const auto isSign = [](QChar c) { return markOf(c) || c == u'℃' || c == u'°' || c == u'￥'; };
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (nodes[k].end - nodes[k].begin < 2 || !all(surface(nodes[k]), isSign) ||
                !((k > 0 && isNumeric(nodes[k - 1])) || (k + 1 < nodes.size() && isNumeric(nodes[k + 1]))))
                continue;
            const Node n = nodes[k];
            std::vector<Node> pieces;
            for (int i = n.begin; i < n.end; ++i) {
                Node piece = n;
                piece.begin = i;
                piece.end = i + 1;
                piece.blankBefore = i == n.begin && n.blankBefore;
                pieces.push_back(piece);
            }
            nodes.erase(nodes.begin() + std::ptrdiff_t(k));
            nodes.insert(nodes.begin() + std::ptrdiff_t(k), pieces.begin(), pieces.end());
            k += pieces.size() - 1;
        }
        return nodes;
    }

    // The node from `from` on that ends at `pos` with no blank before it
    // (`blankFirst`: the first may have one); nodes.size() when none does.
    std::size_t nodeEndingAt(const std::vector<Node>& nodes, std::size_t from, int pos,
                             bool blankFirst = false) const
    {
        for (std::size_t m = from; m < nodes.size() && nodes[m].begin < pos; ++m) {
            if (nodes[m].blankBefore && (m > from || !blankFirst))
                break;
            if (nodes[m].end == pos)
                return m;
        }
        return nodes.size();
    }

    // ～, 〜 or a dash between two numbers or times is カラ: 5〜10人, 10時～12時, 5-10.
    bool isRange(const std::vector<Node>& nodes, std::size_t k) const
    {
        const QStringView s = surface(nodes[k]);
        const bool dash = s == u"-" || s == u"–";
        if (!(dash || s == u"~" || s == u"〜") || k == 0 || k + 1 >= nodes.size())
            return false;
        // The number after may have its currency sign first: $5～$10.
        const bool sign = k + 2 < nodes.size() && surface(nodes[k + 1]).size() == 1 &&
                          QStringView(u"$¥￥€£").contains(surface(nodes[k + 1]).front()) &&
                          isNumeric(nodes[k + 2]);
        if (!isNumeric(nodes[k + 1]) && !sign)
            return false;
        const Node& before = nodes[k - 1];
        const bool counted =
            !m_lastCounter.isEmpty() && !m_words.empty() && m_words.back().end == nodes[k].begin;
        if (!dash)
            return isNumeric(before) || counted;
        // A dash also joins phone numbers and addresses, and is a minus: only a rising pair is a range.
        if (nodes[k].blankBefore || nodes[k + 1].blankBefore)
            return false;
        if (counted)
            return true;
        const QStringView a = surface(before), b = surface(nodes[k + 1]);
        return all(a, isAsciiDigit) && all(b, isAsciiDigit) && a.size() <= 9 && b.size() <= 9 &&
               Numbers::smallValue(a.toString().toStdString()) <
                   Numbers::smallValue(b.toString().toStdString());
    }

    // Words that start a number without being digits: a currency sign before
    // it ($100 ヒャクドル), 何 with a counter (何本 ナンボン, 何百 ナンビャク),
    // a month in kanji that MeCab keeps whole (三月, before 一日 ツイタチ).
    bool readNumberWord(const std::vector<Node>& nodes, std::size_t k, std::size_t* last)
    {
        const std::size_t count = nodes.size();
        const QStringView s = surface(nodes[k]);
        if (s.size() == 1 && QStringView(u"$¥￥€£").contains(s[0]) && k + 1 < count &&
            all(surface(nodes[k + 1]), isAsciiDigit) &&
            (!nodes[k + 1].blankBefore || nodes[k + 1].begin == nodes[k].end + 1)) {
            const Mark* sign = markOf(s[0] == u'￥' ? QChar(u'¥') : s[0]);
            m_currency = QString::fromUtf16(sign->name);
            *last = readNumber(nodes, k + 1);
            return true;
        }
        if (s.size() > 1 && s.endsWith(u'月') && all(s.chopped(1), Numbers::isKanjiNumeral)) {
            const std::string digits = Numbers::fromKanji(s.chopped(1));
            const int month = Numbers::smallValue(digits);
            if (month < 1 || month > 12)
                return false;
            words(Numbers::japaneseWithCounter(digits, u"月"), nodes[k].begin, nodes[k].end);
            m_lastCounter = QStringLiteral("月");
            *last = k;
            return true;
        }
        if (!s.startsWith(u'何'))
            return false;
        // 何 alone, then perhaps 十, 百, 千 or 万, then the counter; MeCab keeps 何分 whole.
        std::size_t j = k;
        int pos = nodes[k].begin + 1;
        std::string big;
        if (s.size() == 1 && k + 1 < count && !nodes[k + 1].blankBefore) {
            const QStringView next = surface(nodes[k + 1]);
            big = next == u"十"   ? "10"
                  : next == u"百" ? "100"
                  : next == u"千" ? "1000"
                  : next == u"万" ? "10000"
                                  : "";
            if (!big.empty()) {
                j = k + 1;
                pos = nodes[j].end;
            }
        }
        const int length = Numbers::japaneseCounterLength(QStringView(m_text).mid(pos, 8));
        const QStringView counter = QStringView(m_text).mid(pos, length);
        std::size_t counterEnd = length > 0 && counter != u"つ" && counter != u"%"
                                     ? nodeEndingAt(nodes, j, pos + length, true)
                                     : count;
        // A counter is a noun: not the verb of 何着ていく; 何分にも is ナニブンニモ.
        if (counterEnd < count && counterEnd > k && nodes[counterEnd].pos1 != "名詞")
            counterEnd = count;
        if (counterEnd == k && QStringView(m_text).mid(nodes[k].end, 2) == u"にも")
            counterEnd = count;
        if (big.empty() && counterEnd == count)
            return false;
        QStringList parts;
        if (big.empty()) {
            parts = Numbers::japaneseHowMany(counter);
        } else {
            // The reading of 十, 百, 千 or 万 with its counter, its first sound as after ン.
            parts = counterEnd < count ? Numbers::japaneseWithCounter(big, counter)
                                       : Numbers::japaneseCardinal(big);
            QString& first = parts.front();
            if (first.startsWith(u"ヒャ"))
                first = QStringLiteral("ビ") + first.mid(1);
            else if (first.startsWith(u'セ'))
                first = QStringLiteral("ゼ") + first.mid(1);
            else if (first.startsWith(u"イチ"))
                first = first.mid(2);
            first.prepend(QStringLiteral("ナン"));
        }
        m_lastCounter = counterEnd < count ? counter.toString() : QString();
        *last = counterEnd < count ? counterEnd : j;
        words(parts, nodes[k].begin, nodes[*last].end);
        return true;
    }

    // Context spans that are not read plainly.
    void readSpan(const ReadingSpan& span)
    {
        const QString text = m_text.mid(span.begin, span.end - span.begin);
        if (span.spell) {
            spell(span.begin, span.end);
            return;
        }
        switch (span.context) {
        case ReadingContext::Digit:
        case ReadingContext::Phone:
            digitByDigit(span.begin, span.end, span.context == ReadingContext::Phone);
            return;
        case ReadingContext::Url:
        case ReadingContext::Email:
            address(span.begin, span.end);
            return;
        case ReadingContext::Fraction:
            if (fraction(text, span.begin, span.end))
                return;
            break;
        case ReadingContext::Time:
            if (time(text, span.begin, span.end))
                return;
            break;
        case ReadingContext::Currency:
            if (currency(text, span.begin, span.end))
                return;
            break;
        case ReadingContext::DateMdy:
        case ReadingContext::DateDmy:
        case ReadingContext::DateYmd:
        case ReadingContext::DateYm:
        case ReadingContext::DateMy:
        case ReadingContext::DateDm:
        case ReadingContext::DateMd:
        case ReadingContext::DateYear:
            if (date(text, span.context, span.begin, span.end))
                return;
            break;
        default:
            break;
        }
        readPlain(span.begin, span.end);
    }

    void spell(int begin, int end)
    {
        for (int i = begin; i < end; ++i) {
            const QChar c = m_text[i];
            if (isAsciiLetter(c))
                word(letterName(c), i, i + 1);
            else if (isAsciiDigit(c))
                word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
            else if (isHiragana(c) || isKatakana(c))
                word(katakanaOf(QStringView(m_text).mid(i, 1)), i, i + 1);
            else if (c.isLetter() || c.isSurrogate()) {
                int units = 1;
                word(letterReading(i, &units, {}), i, i + units);
                i += units - 1;
            } else if (const Mark* m = markOf(c))
                word(QString::fromUtf16(m->name), i, i + 1);
        }
    }

    void digitByDigit(int begin, int end, bool phone)
    {
        int i = begin;
        while (i < end) {
            const QChar c = m_text[i];
            if (isAsciiDigit(c)) {
                word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
                ++i;
            } else if (phone && (c == u'-' || c == u'(' || c == u')')) {
                if (c == u'-')
                    word(QStringLiteral("ノ"), i, i + 1);
                m_blank = true;
                ++i;
            } else {
                int j = i;
                while (j < end && !isAsciiDigit(m_text[j]))
                    ++j;
                readPlain(i, j);
                i = j;
            }
        }
    }

    // Plain text whose e-mail addresses and URLs are each read as one
    // address (file names are Latin runs, read by their parts): their dots are no full stops and their words
    // no sentences.
    void readPlainWithAddresses(int begin, int end)
    {
        static const QRegularExpression pattern(QStringLiteral(
            "(?<![A-Za-z0-9._%+\\-@/])(?:"
            "[A-Za-z][A-Za-z0-9+.\\-]*://[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+"
            "|[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+"
            "|(?:www\\.)?(?:[A-Za-z0-9\\-]+\\.)+"
            "(?:com|net|org|jp|info|biz|io|edu|gov|uk|de|fr|cn|kr|tw|us|tv)"
            "(?![A-Za-z0-9])(?:/[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]*)?"
            "|www\\.[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+(?:/[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]*)?"
            ")"));
        // Most text has none: the search runs only where one may be.
        const QStringView range = QStringView(m_text).mid(begin, end - begin);
        if (!range.contains(u'@') && !range.contains(u'.')) {
            readPlain(begin, end);
            return;
        }
        int from = begin;
        QRegularExpressionMatchIterator it = pattern.globalMatch(m_text.left(end), begin);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int start = int(m.capturedStart());
            int stop = int(m.capturedEnd());
            // A full stop or a bracket after an address belongs to the sentence.
            while (stop > start && QStringView(u".,:;!?)'\"").contains(m_text[stop - 1]))
                --stop;
            if (stop - start < 4)
                continue;
            readPlain(from, start);
            address(start, stop);
            m_blank = true;
            from = stop;
        }
        readPlain(from, end);
    }

    // Parts of addresses said as a word rather than letter by letter.
    QStringList addressPart(const QString& part) const
    {
        if (const QString said = lexiconReading(part); !said.isEmpty())
            return {said};
        static const std::pair<const char*, const char16_t*> kParts[] = {
            {"com", u"コム"},    {"org", u"オルグ"},  {"net", u"ネット"},
            {"co", u"シーオー"}, {"ne", u"エヌイー"}, {"or", u"オーアール"},
            {"ac", u"エーシー"}, {"go", u"ジーオー"}, {"html", u"エイチティーエムエル"},
        };
        const QString lower = part.toLower();
        for (const auto& [latin, kana] : kParts) {
            if (lower == QLatin1String(latin))
                return {QString::fromUtf16(kana)};
        }
        if (lower == u"www" || lower == u"http" || lower == u"https" || lower == u"ftp" || lower == u"jp")
            return letterNames(part);
        return latinReading(part);
    }

    static const char16_t* addressSignName(QChar c)
    {
        static const std::pair<char16_t, const char16_t*> kSigns[] = {
            {u'.', u"ドット"},       {u'@', u"アット"},   {u'/', u"スラッシュ"}, {u':', u"コロン"},
            {u'&', u"アンド"},       {u'#', u"シャープ"}, {u'-', u"ハイフン"},   {u'_', u"アンダースコア"},
            {u'?', u"クエスチョン"}, {u'=', u"イコール"}, {u'~', u"チルダ"},     {u'%', u"パーセント"},
            {u'+', u"プラス"},
        };
        for (const auto& [sign, name] : kSigns) {
            if (sign == c)
                return name;
        }
        const Mark* m = markOf(c);
        return m ? m->name : nullptr;
    }

    void address(int begin, int end)
    {
        int i = begin;
        while (i < end) {
            const QChar c = m_text[i];
            if (isAsciiLetter(c)) {
                int j = i;
                while (j < end && isAsciiLetter(m_text[j]))
                    ++j;
                words(addressPart(m_text.mid(i, j - i)), i, j);
                i = j;
            } else if (isAsciiDigit(c)) {
                word(Numbers::japaneseDigit(c.unicode() - u'0'), i, i + 1);
                ++i;
            } else if (const char16_t* name = addressSignName(c)) {
                word(QString::fromUtf16(name), i, i + 1);
                ++i;
            } else {
                int j = i + 1;
                while (j < end && !addressSignName(m_text[j]) && !isAsciiLetter(m_text[j]) &&
                       !isAsciiDigit(m_text[j]))
                    ++j;
                readPlain(i, j);
                i = j;
            }
        }
    }

    static std::vector<std::string> numbersIn(const QString& text, const QRegularExpression& pattern)
    {
        std::vector<std::string> out;
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return out;
        for (int g = 1; g <= m.lastCapturedIndex(); ++g) {
            if (m.capturedLength(g) > 0)
                out.push_back(m.captured(g).toStdString());
        }
        return out;
    }

    bool fraction(const QString& text, int begin, int end)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*(?:(\\d+)\\s+)?(\\d+)\\s*/\\s*(\\d+)\\s*$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return false;
        QStringList parts;
        if (m.capturedLength(1) > 0)
            parts << Numbers::japaneseCardinal(m.captured(1).toStdString()) << QStringLiteral("ト");
        const QStringList fraction =
            Numbers::japaneseFraction(m.captured(2).toStdString(), m.captured(3).toStdString());
        if (fraction.isEmpty())
            return false;
        words(parts << fraction, begin, end);
        return true;
    }

    bool time(const QString& text, int begin, int end)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{2})(?:\\s*:\\s*(\\d{2}))?\\s*$"));
        const std::vector<std::string> n = numbersIn(text, pattern);
        if (n.size() < 2 || Numbers::smallValue(n[0]) > 24 || Numbers::smallValue(n[1]) > 59)
            return false;
        words(Numbers::japaneseTime(n[0], n[1], n.size() > 2 ? n[2] : std::string()), begin, end);
        return true;
    }

    bool currency(const QString& text, int begin, int end)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*([$¥€£])\\s*([\\d,]+)(?:\\.(\\d+))?\\s*$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return false;
        QString digits = m.captured(2);
        digits.remove(u',');
        QStringList parts = Numbers::japaneseCardinal(digits.toStdString());
        if (m.capturedLength(3) > 0)
            parts << QStringLiteral("テン") << Numbers::japaneseDigits(m.captured(3).toStdString());
        parts << QString::fromUtf16(markOf(m.captured(1).front())->name);
        words(parts, begin, end);
        return true;
    }

    bool date(const QString& text, ReadingContext context, int begin, int end)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*(\\d+)(?:\\s*[/.\\-]\\s*(\\d+))?(?:\\s*[/.\\-]\\s*(\\d+))?\\s*$"));
        const std::vector<std::string> n = numbersIn(text, pattern);
        std::string year, month, day;
        const bool ok = Numbers::splitDate(n, context, &year, &month, &day);
        const int m = month.empty() ? 1 : Numbers::smallValue(month);
        const int d = day.empty() ? 1 : Numbers::smallValue(day);
        if (!ok || m < 1 || m > 12 || d < 1 || d > 31)
            return false;
        // Japanese says a date from the year down, whatever order it is written in.
        words(Numbers::japaneseDate(year, month, day), begin, end);
        return true;
    }

    const QString& m_written; // as given: lexicon words are found in it
    const QString m_text;
    const bool m_names;
    const LexiconSnapshot* const m_lexicon;
    const std::vector<ReadingSpan>* m_spans = nullptr;
    std::vector<SpokenWord> m_words;
    bool m_blank = false;  // the next word starts after a gap
    bool m_minus = false;  // a minus sign waits for its number
    QString m_currency;    // a currency sign before the number: said after it
    QString m_lastCounter; // 1日 after a month is ツイタチ
};

} // namespace

std::vector<SpokenWord> read(const QString& text, const std::vector<ReadingSpan>& spans,
                             bool punctuationByName, const LexiconSnapshot* lexicon)
{
    return Reader(text, punctuationByName, lexicon).run(spans);
}

QString readPlain(const QString& text, bool punctuationByName)
{
    const std::vector<SpokenWord> words =
        read(text, {ReadingSpan{0, int(text.size()), ReadingContext::Plain, false}}, punctuationByName);
    QString out;
    for (const SpokenWord& w : words) {
        if (!out.isEmpty() && !w.attach)
            out += u' ';
        out += w.text;
    }
    return out;
}

QStringList latinReading(const QString& word)
{
    QStringList out = latinRunReading(word, nullptr);
    // Nothing is dropped: what has no reading of its own is spelled.
    if (out.isEmpty()) {
        for (QChar c : word) {
            if (const Mark* m = markOf(c))
                out << QString::fromUtf16(m->name);
            else
                out << letterNames(QStringView(&c, 1));
        }
    }
    return out;
}

bool analyserAvailable()
{
    Analyser& a = analyser();
    return a.tagger && a.lattice;
}

} // namespace Japanese
