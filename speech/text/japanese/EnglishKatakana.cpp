// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/EnglishKatakana.h"

#include <QHash>

#include <array>

#include <mutex>

namespace EnglishKatakana {
namespace {

// A vowel's colour: the kana column it is written in. Same keeps the one it has.
enum Vowel { A, I, U, E, O, Same };

struct Phone {
    std::string name; // without its stress digit
    int stress = -1;  // -1 for a consonant
    bool vowel() const { return stress >= 0; }
};

// A consonant's kana before a, i, u, e, o, and on its own (no vowel after it).
struct Row {
    const char* name;
    const char16_t* kana[6];
};
const Row kRows[] = {
    {"", {u"ア", u"イ", u"ウ", u"エ", u"オ", u""}},
    {"p", {u"パ", u"ピ", u"プ", u"ペ", u"ポ", u"プ"}},
    {"b", {u"バ", u"ビ", u"ブ", u"ベ", u"ボ", u"ブ"}},
    {"t", {u"タ", u"ティ", u"ツ", u"テ", u"ト", u"ト"}},
    {"d", {u"ダ", u"ディ", u"ドゥ", u"デ", u"ド", u"ド"}},
    {"k", {u"カ", u"キ", u"ク", u"ケ", u"コ", u"ク"}},
    {"g", {u"ガ", u"ギ", u"グ", u"ゲ", u"ゴ", u"グ"}},
    {"f", {u"ファ", u"フィ", u"フ", u"フェ", u"フォ", u"フ"}},
    {"v", {u"バ", u"ビ", u"ブ", u"ベ", u"ボ", u"ブ"}},
    {"th", {u"サ", u"シ", u"ス", u"セ", u"ソ", u"ス"}},
    {"dh", {u"ザ", u"ジ", u"ズ", u"ゼ", u"ゾ", u"ズ"}},
    {"s", {u"サ", u"シ", u"ス", u"セ", u"ソ", u"ス"}},
    {"ts", {u"ツァ", u"ツィ", u"ツ", u"ツェ", u"ツォ", u"ツ"}},
    {"dz", {u"ザ", u"ジ", u"ズ", u"ゼ", u"ゾ", u"ズ"}},
    {"z", {u"ザ", u"ジ", u"ズ", u"ゼ", u"ゾ", u"ズ"}},
    {"sh", {u"シャ", u"シ", u"シュ", u"シェ", u"ショ", u"シュ"}},
    {"zh", {u"ジャ", u"ジ", u"ジュ", u"ジェ", u"ジョ", u"ジュ"}},
    {"ch", {u"チャ", u"チ", u"チュ", u"チェ", u"チョ", u"チ"}},
    {"jh", {u"ジャ", u"ジ", u"ジュ", u"ジェ", u"ジョ", u"ジ"}},
    {"m", {u"マ", u"ミ", u"ム", u"メ", u"モ", u"ム"}},
    {"n", {u"ナ", u"ニ", u"ヌ", u"ネ", u"ノ", u"ン"}},
    {"l", {u"ラ", u"リ", u"ル", u"レ", u"ロ", u"ル"}},
    {"r", {u"ラ", u"リ", u"ル", u"レ", u"ロ", u"ル"}},
    {"hh", {u"ハ", u"ヒ", u"フ", u"ヘ", u"ホ", u""}},
    {"w", {u"ワ", u"ウィ", u"ウ", u"ウェ", u"ウォ", u"ウ"}},
    {"y", {u"ヤ", u"イ", u"ユ", u"イェ", u"ヨ", u"イ"}},
};

const Row& rowOf(const std::string& name)
{
    for (const Row& r : kRows) {
        if (name == r.name)
            return r;
    }
    return kRows[0];
}

// A consonant with a y-glide after it (music, computer, value): its i-row kana.
const char16_t* glideBase(const std::string& name)
{
    static const std::pair<const char*, const char16_t*> glides[] = {
        {"k", u"キ"}, {"g", u"ギ"},  {"p", u"ピ"},  {"b", u"ビ"},  {"m", u"ミ"},  {"n", u"ニ"}, {"hh", u"ヒ"},
        {"f", u"フ"}, {"v", u"ビ"},  {"l", u"リ"},  {"r", u"リ"},  {"t", u"チ"},  {"d", u"デ"}, {"s", u"シ"},
        {"z", u"ジ"}, {"sh", u"シ"}, {"zh", u"ジ"}, {"ch", u"チ"}, {"jh", u"ジ"}, {"th", u"シ"}};
    for (const auto& [n, kana] : glides) {
        if (name == n)
            return kana;
    }
    return nullptr;
}

bool isVowelLetter(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// The word's vowel letter groups ("meeting": ee, i), as [begin, end).
std::vector<std::pair<int, int>> vowelGroups(std::string_view w)
{
    std::vector<std::pair<int, int>> groups;
    const int n = int(w.size());
    auto vowelAt = [&](int i) {
        return isVowelLetter(w[std::size_t(i)]) ||
               (w[std::size_t(i)] == 'y' && i > 0 && !(i + 1 < n && isVowelLetter(w[std::size_t(i + 1)])));
    };
    for (int i = 0; i < n;) {
        if (!vowelAt(i)) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n && vowelAt(j))
            ++j;
        groups.emplace_back(i, j);
        i = j;
    }
    return groups;
}

// An unstressed vowel takes its colour from the letters it is written with.
Vowel schwaOf(std::string_view spell)
{
    if (spell.empty())
        return A;
    if (spell.size() > 1 && (spell[0] == 'i' || spell[0] == 'e') && spell[1] == 'o')
        return O; // version, region
    if (spell.size() > 1 && spell[0] == 'i' && spell[1] == 'a')
        return A; // social
    if (spell.size() > 1 && spell[0] == 'a' && spell[1] == 'i')
        return E; // mountain
    switch (spell[0]) {
    case 'e':
        return E;
    case 'i':
    case 'y':
        return I;
    case 'o':
        return O;
    default:
        return A;
    }
}

bool endsWith(std::string_view w, std::string_view tail)
{
    return w.size() >= tail.size() && w.substr(w.size() - tail.size()) == tail;
}

class Converter {
public:
    Converter(const std::vector<std::string>& phones, std::string_view word) : m_word(word)
    {
        for (const std::string& p : phones) {
            Phone ph;
            if (!p.empty() && p.back() >= '0' && p.back() <= '9') {
                ph.name = p.substr(0, p.size() - 1);
                ph.stress = p.back() - '0';
            } else {
                ph.name = p;
                // Letter-to-sound vowels may come without a stress digit.
                static const char* const vowels[] = {"aa", "ae", "ah", "ao", "aw", "ax", "ay", "eh",
                                                     "er", "ey", "ih", "iy", "ow", "oy", "uh", "uw"};
                for (const char* v : vowels) {
                    if (ph.name == v)
                        ph.stress = 0;
                }
            }
            m_phones.push_back(std::move(ph));
        }
        const auto groups = vowelGroups(word);
        std::size_t g = 0;
        for (const Phone& ph : m_phones) {
            if (ph.vowel() && g < groups.size())
                m_spell.push_back(groups[g++]);
            else
                m_spell.emplace_back(-1, -1);
        }
        m_groups = groups;
    }

    QString run()
    {
        const int count = int(m_phones.size());
        for (int i = 0; i < count; ++i) {
            const Phone& ph = m_phones[std::size_t(i)];
            if (ph.vowel()) {
                i = vowel(i);
                continue;
            }
            if (ph.name == "y" && !m_pending.empty() && glideBase(m_pending) && i + 1 < count &&
                isVowel(i + 1)) {
                m_glide = true;
                continue;
            }
            // A final ts, dz is one kana: cats キャッツ, kids キッズ.
            if (i + 1 == count &&
                ((ph.name == "s" && m_pending == "t") || (ph.name == "z" && m_pending == "d"))) {
                m_pending = m_pending == "t" ? "ts" : "dz";
                continue;
            }
            flush(i);
            if (ph.name == "ng") {
                if (i + 1 < count && isVowel(i + 1)) {
                    m_out += u'ン';
                    m_pending = "g"; // singer: ンガー
                    m_pendingIndex = -1;
                } else if (i + 1 < count && (name(i + 1) == "k" || name(i + 1) == "g")) {
                    m_out += u'ン';
                } else {
                    m_out += QStringLiteral("ング");
                }
                continue;
            }
            // A doubled letter between vowels: apple アップル, setting セッティング.
            if (i - 1 == m_lastVowel && m_lastShort && m_lastStressed && isVowel(i + 1) &&
                doubledAfterVowel(ph.name))
                m_out += u'ッ';
            else if (i - 1 == m_lastVowel && m_lastShort && m_lastStressed && ph.name != "s" &&
                     doubledAfterVowel(ph.name))
                m_doubled = true; // apple: the ッ comes when we know no vowel follows
            m_pending = ph.name;
            m_pendingIndex = i;
        }
        flush(count);
        return m_out;
    }

private:
    bool isVowel(int i) const
    {
        return i >= 0 && i < int(m_phones.size()) && m_phones[std::size_t(i)].vowel();
    }
    const std::string& name(int i) const { return m_phones[std::size_t(i)].name; }
    std::string_view spell(int i) const
    {
        const auto [b, e] = m_spell[std::size_t(i)];
        return b < 0 ? std::string_view() : m_word.substr(std::size_t(b), std::size_t(e - b));
    }
    // The r after a vowel colours it when no vowel follows the r.
    bool colouredBy(int i) const
    {
        const int n = int(m_phones.size());
        return i + 1 < n && name(i + 1) == "r" && !isVowel(i + 2);
    }

    // Reads the vowel at i with the consonant waiting before it; returns the last phone used.
    int vowel(int i)
    {
        if (silentFinalLe(i))
            return i;
        Vowel cls = A;
        QString ending;
        bool isShort = false;
        After r = After::Said;
        if (const VowelRow* row = vowelRow(i)) {
            cls = row->colouring ? (this->*row->colouring)(i) : row->colour;
            isShort = row->isShort;
            for (const Ending& e : row->endings) {
                if (!e.kana)
                    break;
                if (e.when && !(this->*e.when)(i))
                    continue;
                ending = QString::fromUtf16(e.kana);
                cls = e.colour == Same ? cls : e.colour;
                r = e.r;
                break;
            }
        }
        writeVowel(i, cls, ending, isShort);
        if (r == After::Next) {
            m_pending = "r";
            m_pendingIndex = -1;
        }
        return r == After::Taken ? i + 1 : i;
    }

    // The vowel at i in kana with the consonant waiting before it, and what it leaves for the next.
    void writeVowel(int i, Vowel cls, const QString& ending, bool isShort)
    {
        const Phone& ph = m_phones[std::size_t(i)];
        const std::string_view sp = spell(i);
        const std::string& v = ph.name;
        const bool stressed = ph.stress > 0;
        bool glide = m_glide;
        std::string consonant = m_pending;
        if ((consonant == "k" || consonant == "g") && v == "ae" && stressed)
            glide = true; // cat キャット, gap ギャップ
        if (consonant == "w" && (v == "aa" || v == "ao"))
            cls = O; // watch, walk
        const auto spellEnd = std::size_t(m_spell[std::size_t(i)].second);
        const bool ew = sp == "e" && spellEnd < m_word.size() && m_word[spellEnd] == 'w';
        if ((consonant == "n" || consonant == "t" || consonant == "d") && v == "uw" &&
            (sp == "u" || sp == "ue" || sp == "eu" || ew))
            glide = true; // new ニュー, tube チューブ

        if (glide && glideBase(consonant)) {
            m_out += QString::fromUtf16(glideBase(consonant));
            static const char16_t small[] = {u'ャ', 0, u'ュ', u'ェ', u'ョ'};
            if (small[cls])
                m_out += QChar(small[cls]);
        } else {
            m_out += QString::fromUtf16(rowOf(consonant).kana[cls]);
        }
        m_out += ending;
        m_pending.clear();
        m_pendingIndex = -1;
        m_glide = false;
        m_doubled = false;
        m_lastVowel = i;
        m_lastShort = isShort && ending.isEmpty();
        m_lastStressed = stressed;
    }

    // What becomes of an r after the vowel: said as a consonant, taken into
    // the vowel's ending (car カー, air エア), or the start of the next syllable.
    enum class After { Said, Taken, Next };
    using Test = bool (Converter::*)(int i) const;
    struct Ending {
        const char16_t* kana = nullptr; // written after the vowel
        Test when = nullptr;            // nullptr: always
        Vowel colour = Same;            // the vowel's colour when this ending is taken
        After r = After::Said;
    };
    enum class Stress { Any, Stressed, Unstressed };
    // How an ARPAbet vowel is written: its colour (or a test of the spelling
    // that gives it), whether it is short (a consonant after it may double),
    // and the endings it may take, tried in order: the first that holds is
    // written after it. Exceptions are the named tests below.
    struct VowelRow {
        const char* name;
        Stress stress;
        Vowel colour;
        Vowel (Converter::*colouring)(int i) const;
        bool isShort;
        std::array<Ending, 3> endings;
    };
    static const VowelRow kVowels[];

    const VowelRow* vowelRow(int i) const;

    bool isStressed(int i) const { return m_phones[std::size_t(i)].stress > 0; }
    bool isFinal(int i) const { return i + 1 == int(m_phones.size()); }
    // The last phone but one, before a final l or jh.
    bool beforeFinal(int i, const char* consonant) const
    {
        return i + 2 == int(m_phones.size()) && name(i + 1) == consonant;
    }

    // The schwa of a final -le is silent: table テーブル, example.
    bool silentFinalLe(int i) const
    {
        const std::string& v = name(i);
        return (v == "ax" || (v == "ah" && !isStressed(i))) && beforeFinal(i, "l") && endsWith(m_word, "le");
    }
    // Colours taken from the spelling.
    Vowel spelledO(int i) const { return !spell(i).empty() && spell(i)[0] == 'o' ? O : A; }
    Vowel schwa(int i) const { return schwaOf(spell(i)); }
    Vowel rColoured(int i) const { return spell(i).empty() ? E : schwaOf(spell(i)); }
    // An unstressed e is エ after the first syllable (subject サブジェクト)
    // and in de-, se- (device デバイス, select セレクト); re-, e- stay イ.
    Vowel unstressedE(int i) const
    {
        const bool firstSyllable = m_lastVowel < 0;
        return !isStressed(i) && spell(i) == "e" && (!firstSyllable || m_pending == "d" || m_pending == "s")
                   ? E
                   : I;
    }
    // message, image: -age is エージ.
    bool ageEnding(int i) const { return beforeFinal(i, "jh") && endsWith(m_word, "age"); }
    bool unstressedAgeEnding(int i) const { return !isStressed(i) && ageEnding(i); }
    // store ストア, door ドア: a final r after o is ア.
    bool colouredAtFinalOre(int i) const
    {
        return colouredBy(i) && i + 2 == int(m_phones.size()) &&
               (endsWith(m_word, "ore") || endsWith(m_word, "oor") || endsWith(m_word, "oar"));
    }
    bool noVowelAfter(int i) const { return !isVowel(i + 1); }
    // day, make: ey is エイ at the end, before a vowel and before k.
    bool eyDiphthong(int i) const { return isFinal(i) || isVowel(i + 1) || name(i + 1) == "k"; }
    // page, game: エー; but change: エ before n.
    bool notBeforeNasal(int i) const { return name(i + 1) != "n" && name(i + 1) != "ng"; }
    bool stressedOrFinal(int i) const { return isStressed(i) || isFinal(i); }
    // all, talk, thought: ao written with a or ou is long; soft, long, log are short.
    bool spelledAorOu(int i) const { return !spell(i).empty() && (spell(i)[0] == 'a' || spell(i) == "ou"); }
    // only オンリー: short before n and another consonant.
    bool longO(int i) const
    {
        const bool closed = i + 2 < int(m_phones.size()) && name(i + 1) == "n" && !isVowel(i + 2);
        return (isStressed(i) && !closed) || (isFinal(i) && endsWith(m_word, "ow"));
    }
    // module モジュール
    bool longU(int i) const { return isStressed(i) || isFinal(i) || beforeFinal(i, "l"); }
    // schedule スケジュール
    bool unstressedBeforeFinalL(int i) const { return !isStressed(i) && beforeFinal(i, "l"); }

    // A doubled consonant letter after a stressed short vowel: apple, setting, hacker.
    bool doubledAfterVowel(const std::string& consonant) const
    {
        const auto [b, e] = m_spell[std::size_t(m_lastVowel)];
        if (b < 0)
            return false;
        std::size_t g = 0;
        while (g < m_groups.size() && m_groups[g].first <= b)
            ++g;
        const std::size_t from = std::size_t(e);
        const std::size_t to = g < m_groups.size() ? std::size_t(m_groups[g].first) : m_word.size();
        const std::string_view cluster = m_word.substr(from, to - from);
        const std::string_view next = g < m_groups.size()
                                          ? m_word.substr(to, std::size_t(m_groups[g].second) - to)
                                          : std::string_view();
        auto starts = [&](std::string_view s) { return cluster.substr(0, s.size()) == s; };
        if (consonant == "p")
            return starts("pp");
        if (consonant == "t")
            return starts("tt") && !next.empty() && (next[0] == 'i' || next[0] == 'y');
        if (consonant == "k") {
            const bool ket = starts("ck") && !next.empty() && next[0] == 'e' && to + 1 < m_word.size() &&
                             m_word[to + 1] == 't'; // ticket, pocket
            return (starts("ck") && !ket) || starts("cc") || starts("kk");
        }
        if (consonant == "ch")
            return starts("tch");
        if (consonant == "jh")
            return starts("dg");
        if (consonant == "sh")
            return starts("ss") || starts("sh");
        if (consonant == "s")
            return starts("ss");
        return false;
    }

    // The consonant waiting for a vowel gets none: its kana on its own.
    void flush(int next)
    {
        if (m_pending.empty())
            return;
        const int count = int(m_phones.size());
        const std::string& c = m_pending;
        const bool afterVowel = m_pendingIndex > 0 && m_pendingIndex - 1 == m_lastVowel;
        if (afterVowel && m_lastShort &&
            (c == "p" || c == "t" || c == "k" || c == "ch" || c == "jh" || c == "d" || c == "sh" ||
             c == "s" || c == "ts" || c == "dz")) {
            const bool final =
                next >= count || ((c == "p" || c == "t" || c == "k" || c == "d") && next + 1 == count &&
                                  (name(next) == "s" || name(next) == "z"));
            if ((final && c != "s") || m_doubled)
                m_out += u'ッ';
        }
        if (c == "m" && next < count && (name(next) == "p" || name(next) == "b" || name(next) == "m"))
            m_out += u'ン';
        else if (c == "hh" && next < count && name(next) == "w")
            m_out += u'ホ'; // white ホワイト
        else
            m_out += QString::fromUtf16(rowOf(c).kana[5]);
        m_pending.clear();
        m_pendingIndex = -1;
        m_glide = false;
        m_doubled = false;
    }

    std::string_view m_word;
    std::vector<Phone> m_phones;
    std::vector<std::pair<int, int>> m_spell; // the letters of each vowel phone
    std::vector<std::pair<int, int>> m_groups;
    QString m_out;
    std::string m_pending; // a consonant waiting for its vowel
    int m_pendingIndex = -1;
    bool m_glide = false;
    bool m_doubled = false; // a doubled letter before a consonant: apple
    int m_lastVowel = -1;
    bool m_lastShort = false;
    bool m_lastStressed = false;
};

const Converter::VowelRow Converter::kVowels[] = {
    {"aa",
     Stress::Any,
     A,
     &Converter::spelledO,
     true,
     {{{u"ー", &Converter::colouredBy, Same, After::Taken}}}},
    {"ae", Stress::Any, A, nullptr, true, {}},
    {"ah", Stress::Stressed, A, nullptr, true, {}},
    {"ah",
     Stress::Unstressed,
     A,
     &Converter::schwa,
     true,
     {{{u"ー", &Converter::ageEnding, E}, {u"ー", &Converter::colouredBy, A, After::Taken}}}},
    {"ax",
     Stress::Any,
     A,
     &Converter::schwa,
     true,
     {{{u"ー", &Converter::ageEnding, E}, {u"ー", &Converter::colouredBy, A, After::Taken}}}},
    {"eh", Stress::Any, E, nullptr, true, {{{u"ア", &Converter::colouredBy, Same, After::Taken}}}},
    {"er",
     Stress::Any,
     A,
     &Converter::rColoured,
     false,
     {{{u"ー", &Converter::noVowelAfter, A}, {u"", nullptr, Same, After::Next}}}},
    {"ey",
     Stress::Any,
     E,
     nullptr,
     false,
     {{{u"イ", &Converter::eyDiphthong}, {u"ー", &Converter::notBeforeNasal}}}},
    {"iy",
     Stress::Any,
     I,
     nullptr,
     false,
     {{{u"ア", &Converter::colouredBy, Same, After::Taken}, {u"ー", &Converter::stressedOrFinal}}}},
    {"ih",
     Stress::Any,
     I,
     &Converter::unstressedE,
     true,
     {{{u"ア", &Converter::colouredBy, Same, After::Taken}, {u"ー", &Converter::unstressedAgeEnding, E}}}},
    {"ao",
     Stress::Any,
     O,
     nullptr,
     true,
     {{{u"ア", &Converter::colouredAtFinalOre, Same, After::Taken},
       {u"ー", &Converter::colouredBy, Same, After::Taken},
       {u"ー", &Converter::spelledAorOu}}}},
    {"ow", Stress::Any, O, nullptr, false, {{{u"ー", &Converter::longO}}}},
    {"uw",
     Stress::Any,
     U,
     nullptr,
     false,
     {{{u"ア", &Converter::colouredBy, Same, After::Taken}, {u"ー", &Converter::longU}}}},
    {"uh",
     Stress::Any,
     U,
     nullptr,
     true,
     {{{u"ア", &Converter::colouredBy, Same, After::Taken}, {u"ー", &Converter::unstressedBeforeFinalL}}}},
    {"ay",
     Stress::Any,
     A,
     nullptr,
     false,
     {{{u"イア", &Converter::colouredBy, Same, After::Taken}, {u"イ"}}}},
    {"aw", Stress::Any, A, nullptr, false, {{{u"ウ"}}}},
    {"oy", Stress::Any, O, nullptr, false, {{{u"イ"}}}},
};

const Converter::VowelRow* Converter::vowelRow(int i) const
{
    const Phone& ph = m_phones[std::size_t(i)];
    for (const VowelRow& row : kVowels) {
        if (ph.name == row.name &&
            (row.stress == Stress::Any || (row.stress == Stress::Stressed) == (ph.stress > 0)))
            return &row;
    }
    return nullptr;
}

// The dictionary in use and the readings it gave.
struct Dictionary {
    std::mutex mutex;
    PronouncingDictionaryPtr words;
    QHash<QByteArray, QString> readings;
};

Dictionary& dictionary()
{
    static Dictionary d;
    return d;
}

std::vector<std::string> lookUp(const Dictionary& d, std::string_view word, bool* inDict)
{
    if (inDict)
        *inDict = false;
    if (!d.words || !isPlainEnglishWord(word))
        return {};
    return d.words->phonesOf(word, inDict);
}

} // namespace

void useDictionary(PronouncingDictionaryPtr words)
{
    Dictionary& d = dictionary();
    std::lock_guard lock(d.mutex);
    if (d.words != words)
        d.readings.clear();
    d.words = std::move(words);
}

QString fromPhones(const std::vector<std::string>& phones, std::string_view word)
{
    return Converter(phones, word).run();
}

std::vector<std::string> phonesOf(std::string_view word, bool* inDict)
{
    Dictionary& d = dictionary();
    std::lock_guard lock(d.mutex);
    return lookUp(d, word, inDict);
}

bool inDictionary(std::string_view word)
{
    bool in = false;
    phonesOf(word, &in);
    return in;
}

QString reading(std::string_view word)
{
    if (!isPlainEnglishWord(word))
        return {};
    Dictionary& d = dictionary();
    std::lock_guard lock(d.mutex);
    const QByteArray key(word.data(), qsizetype(word.size()));
    const auto at = d.readings.constFind(key);
    if (at != d.readings.constEnd())
        return *at;
    const QString kana = fromPhones(lookUp(d, word, nullptr), word);
    // Bounded: a long book of identifiers must not grow it without end.
    if (d.readings.size() > 20000)
        d.readings.clear();
    d.readings.insert(key, kana);
    return kana;
}

} // namespace EnglishKatakana
