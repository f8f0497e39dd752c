// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/LatinWords.h"

#include "speech/text/Numbers.h"
#include "speech/text/japanese/EnglishKatakana.h"
#include "speech/text/japanese/Japanese.h"
#include "speech/text/japanese/Marks.h"

#include <QHash>

#include <string>
#include <string_view>
#include <utility>

namespace Japanese {
namespace {

const char16_t* const kLetterNames[] = {
    u"エー",   u"ビー",   u"シー", u"ディー", u"イー",       u"エフ",     u"ジー", u"エイチ", u"アイ",
    u"ジェー", u"ケー",   u"エル", u"エム",   u"エヌ",       u"オー",     u"ピー", u"キュー", u"アール",
    u"エス",   u"ティー", u"ユー", u"ブイ",   u"ダブリュー", u"エックス", u"ワイ", u"ゼット"};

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

} // namespace

QString letterName(QChar c)
{
    const char16_t u = c.toLower().unicode();
    return u >= 'a' && u <= 'z' ? QString::fromUtf16(kLetterNames[u - 'a']) : QString();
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

bool isLatinJoiner(QChar c)
{
    return c == u'-' || c == u'_' || c == u'.' || c == u'+' || c == u'#';
}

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

} // namespace Japanese
