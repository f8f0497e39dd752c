// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/core/PhoneConvert.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace PhoneConvert {
namespace {

// Japanese: the marks take ids 1..12, the katakana ァ..ヶ follow from 13.
const QStringView kJapaneseMarks(u"'+|.?!_゜・ーヽヾ");
constexpr int kKanaFirst = 0x30A1; // ァ
constexpr int kKanaLast = 0x30F6;  // ヶ
// One past the 12 marks, so the two id ranges cannot overlap: ァ is 13, ア is 14 and ヶ is 98. Adding
// a mark means moving this base, which changes the id of every kana.
constexpr int kKanaBase = 13;

bool isKana(QChar c)
{
    // ・, ー, ヽ and ヾ lie just above ヶ in Unicode, so they fail this test and are looked up as
    // marks.
    return c.unicode() >= kKanaFirst && c.unicode() <= kKanaLast;
}
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

// Marks that lengthen, repeat or change the sound before them.
bool needsSoundBefore(QChar c)
{
    return c == u'ー' || c == u'ヽ' || c == u'ヾ' || c == u'゜';
}

// Turns kana and marks into ids and skips blanks. One unknown character rejects the whole text, so
// an empty result means bad input as well as nothing to say. "カー" gives 23, 10, while "ーカ" gives
// nothing.
std::vector<int> japaneseIds(const QString& text)
{
    std::vector<int> ids;
    // Stays true from the first kana on: a lengthening or repeat mark needs a kana somewhere
    // before it, not directly before it.
    bool sound = false;
    for (QChar c : text) {
        if (isBlank(c))
            continue;
        if (isKana(c)) {
            ids.push_back(kKanaBase + c.unicode() - kKanaFirst);
            sound = true;
            continue;
        }
        const qsizetype mark = kJapaneseMarks.indexOf(c);
        if (mark < 0 || (needsSoundBefore(c) && !sound))
            return {};
        ids.push_back(int(mark) + 1);
    }
    // Marks alone, such as "'.", make no pronunciation.
    return sound ? ids : std::vector<int>();
}

struct EnglishPhone {
    const char* symbol;
    const char* espeak;
    const char* letters; // a respelling the engines read close to the sound
    const char* cmu;     // Flite's lexicon phone; vowels take a stress digit
    bool vowel;
};
// A row's position plus one is its id, from 1 for "aa" to 40 for "zh". Reordering or inserting
// rows would give existing ids other sounds and shift the marks that follow.
const EnglishPhone kEnglishPhones[] = {
    {"aa", "A:", "ah", "aa", true},  {"ae", "a", "a", "ae", true},   {"ah", "V", "u", "ah", true},
    {"ao", "O:", "aw", "ao", true},  {"aw", "aU", "ow", "aw", true}, {"ax", "@", "a", "ax", true},
    {"ay", "aI", "eye", "ay", true}, {"b", "b", "b", "b", false},    {"ch", "tS", "ch", "ch", false},
    {"d", "d", "d", "d", false},     {"dh", "D", "th", "dh", false}, {"eh", "E", "e", "eh", true},
    {"er", "3:", "er", "er", true},  {"ey", "eI", "ay", "ey", true}, {"f", "f", "f", "f", false},
    {"g", "g", "g", "g", false},     {"h", "h", "h", "hh", false},   {"ih", "I", "i", "ih", true},
    {"iy", "i:", "ee", "iy", true},  {"jh", "dZ", "j", "jh", false}, {"k", "k", "k", "k", false},
    {"l", "l", "l", "l", false},     {"m", "m", "m", "m", false},    {"n", "n", "n", "n", false},
    {"ng", "N", "ng", "ng", false},  {"ow", "oU", "oh", "ow", true}, {"oy", "OI", "oy", "oy", true},
    {"p", "p", "p", "p", false},     {"r", "r", "r", "r", false},    {"s", "s", "s", "s", false},
    {"sh", "S", "sh", "sh", false},  {"t", "t", "t", "t", false},    {"th", "T", "th", "th", false},
    {"uh", "U", "oo", "uh", true},   {"uw", "u:", "oo", "uw", true}, {"v", "v", "v", "v", false},
    {"w", "w", "w", "w", false},     {"y", "j", "y", "y", false},    {"z", "z", "z", "z", false},
    {"zh", "Z", "zh", "zh", false},
};
constexpr int kEnglishPhoneCount = int(std::size(kEnglishPhones));
// Special symbols after the phonemes: ids 41..49.
const char* const kEnglishMarks[] = {"-", "!", "&", ",", ".", "?", "_", "1", "2"};

// Looks up each blank-separated token, ignoring case, first among the phonemes and then among the
// marks; one unknown token rejects the whole text. "h eh 1 l ow" gives 17, 12, 48, 22, 26.
std::vector<int> englishIds(const QString& text)
{
    std::vector<int> ids;
    bool sound = false;
    bool lastVowel = false;
    // Made once per thread: compiling it for every pronunciation took most
    // of an import's time.
    thread_local const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& token : text.split(blanks, Qt::SkipEmptyParts)) {
        const QString symbol = token.toLower();
        int id = 0;
        for (int i = 0; i < kEnglishPhoneCount && !id; ++i) {
            if (symbol == QLatin1String(kEnglishPhones[i].symbol))
                id = i + 1;
        }
        for (int i = 0; i < int(std::size(kEnglishMarks)) && !id; ++i) {
            if (symbol == QLatin1String(kEnglishMarks[i]))
                id = kEnglishPhoneCount + i + 1;
        }
        if (!id)
            return {};
        const bool stress = symbol == u"1" || symbol == u"2";
        // A stress mark belongs to the vowel before it.
        if (stress && !lastVowel)
            return {};
        if (id <= kEnglishPhoneCount) {
            sound = true;
            lastVowel = kEnglishPhones[id - 1].vowel;
        } else if (!stress) {
            // Any other mark parts a vowel from a later stress mark, so "ow - 1" is refused. A
            // stress mark leaves lastVowel alone, so "ow 1 2" passes.
            lastVowel = false;
        }
        ids.push_back(id);
    }
    return sound ? ids : std::vector<int>();
}

QChar voiced(QChar c)
{
    // カ→ガ and the like: the voiced kana follows its plain one.
    static const QStringView kVoiceable(u"カキクケコサシスセソタチツテトハヒフヘホ");
    if (kVoiceable.contains(c))
        return QChar(char16_t(c.unicode() + 1));
    // ヴ is not the character after ウ, so adding one would give ェ instead.
    if (c == u'ウ')
        return u'ヴ';
    return c;
}

// Expects text that japaneseIds() has accepted, which ensures that a kana comes before any ヽ or ヾ,
// so lastKana is set when they are reached. "コヽロ" becomes "ココロ" and "ミスヾ" becomes "ミスズ".
QString japaneseSpeakable(const QString& text)
{
    QString out;
    QChar lastKana;
    for (QChar c : text) {
        if (isKana(c) || c == u'ー') {
            out += c;
            if (isKana(c))
                lastKana = c;
        } else if (c == u'ヽ') {
            out += lastKana;
        } else if (c == u'ヾ') {
            out += voiced(lastKana);
        } else if (c == u'|' || c == u'・' || isBlank(c)) {
            out += u' ';
        } else if (c == u'.' || c == u'?' || c == u'!') {
            out += c;
            out += u' ';
        } else if (c == u'_') {
            out += QStringLiteral(", ");
        }
        // ' and + mark accents, ゜ a nasal sound: the engine has no use for them.
    }
    // Neighbouring marks and blanks can leave runs of spaces, which shrink to one; those at the
    // ends go.
    return out.simplified();
}

} // namespace

// A language other than these two gives the same empty result as a malformed pronunciation, so
// callers cannot tell them apart.
std::vector<int> phoneToId(int languageId, const QString& pronunciation)
{
    if (languageId == kJapanese)
        return japaneseIds(pronunciation);
    if (languageId == kEnglishUs)
        return englishIds(pronunciation);
    return {};
}

// The reverse of phoneToId(). One id outside the language's ranges, 0 included, empties the whole
// result. Blanks and letter case of the original text do not come back, since the ids do not hold
// them.
QString idToPhone(int languageId, const std::vector<int>& ids)
{
    QString out;
    for (int id : ids) {
        if (languageId == kJapanese) {
            if (id >= 1 && id <= int(kJapaneseMarks.size()))
                out += kJapaneseMarks[id - 1];
            else if (id >= kKanaBase && id <= kKanaBase + kKanaLast - kKanaFirst)
                out += QChar(char16_t(kKanaFirst + id - kKanaBase));
            else
                return {};
        } else if (languageId == kEnglishUs) {
            // English symbols vary in length and englishIds() splits at blanks, so they need a
            // separator; Japanese ones are single characters and need none.
            if (!out.isEmpty())
                out += u' ';
            if (id >= 1 && id <= kEnglishPhoneCount)
                out += QLatin1String(kEnglishPhones[id - 1].symbol);
            else if (id > kEnglishPhoneCount && id <= kEnglishPhoneCount + int(std::size(kEnglishMarks)))
                out += QLatin1String(kEnglishMarks[id - kEnglishPhoneCount - 1]);
            else
                return {};
        } else {
            return {};
        }
    }
    return out;
}

QString toSpeakable(int languageId, const QString& pronunciation)
{
    // Checking through the ids first keeps the table lookups below in range and lets
    // japaneseSpeakable() rely on valid text.
    const std::vector<int> ids = phoneToId(languageId, pronunciation);
    if (ids.empty())
        return {};
    if (languageId == kJapanese)
        return japaneseSpeakable(pronunciation);
    QString out;
    // Respellings are joined without gaps so that they read as one word: "h eh 1 l ow" becomes
    // "heloh". Stress marks and "-" add nothing; only "&", "_" and punctuation separate words.
    for (int id : ids) {
        if (id <= kEnglishPhoneCount) {
            out += QLatin1String(kEnglishPhones[id - 1].letters);
            continue;
        }
        const QLatin1String mark(kEnglishMarks[id - kEnglishPhoneCount - 1]);
        if (mark == QLatin1String("&") || mark == QLatin1String("_"))
            out += u' ';
        else if (mark == QLatin1String(",") || mark == QLatin1String(".") || mark == QLatin1String("?") ||
                 mark == QLatin1String("!"))
            out += mark + u' ';
    }
    return out.simplified();
}

QString toEspeakPhonemes(const QString& pronunciation)
{
    const std::vector<int> ids = phoneToId(kEnglishUs, pronunciation);
    if (ids.empty())
        return {};
    // eSpeak puts a stress mark before its vowel; ours follows it.
    QStringList sounds;
    // "h eh 1 l ow" collects h, 'E, l and oU, and the result is [[h'EloU]]. A "-" adds nothing.
    for (int id : ids) {
        if (id <= kEnglishPhoneCount) {
            sounds << QLatin1String(kEnglishPhones[id - 1].espeak);
            continue;
        }
        const QLatin1String mark(kEnglishMarks[id - kEnglishPhoneCount - 1]);
        // englishIds() lets a stress mark through only after a vowel, so the last sound is the
        // vowel it belongs to.
        if ((mark == QLatin1String("1") || mark == QLatin1String("2")) && !sounds.isEmpty())
            sounds.back().prepend(mark == QLatin1String("1") ? u'\'' : u',');
        else if (mark == QLatin1String("&"))
            sounds << QStringLiteral(" ");
        else if (mark == QLatin1String("_") || mark == QLatin1String(",") || mark == QLatin1String(".") ||
                 mark == QLatin1String("?") || mark == QLatin1String("!"))
            sounds << QStringLiteral("_:");
    }
    // The double brackets tell eSpeak that the text between them is phoneme input; simplified()
    // trims the spaces that a "&" at either end would leave.
    return QStringLiteral("[[") + sounds.join(QString()).simplified() + QStringLiteral("]]");
}

// Splits a US English pronunciation into words of lexicon phones, each with the punctuation that
// follows it. "h ay 1 , y uw" gives hh ay1 with "," after it, then y uw1 with nothing after it. An
// invalid pronunciation gives no words.
std::vector<CmuWord> toCmuWords(const QString& pronunciation)
{
    const std::vector<int> ids = phoneToId(kEnglishUs, pronunciation);
    std::vector<CmuWord> words;
    if (ids.empty())
        return words;
    // phones and stress grow and are cleared together: stress[i] belongs to phones[i], and endWord
    // relies on equal lengths.
    std::vector<const EnglishPhone*> phones;
    std::vector<bool> stress;
    // Closes the word gathered so far. With none gathered, a mark replaces the one stored with the
    // previous word, so the last of several marks counts; a mark before the first word is dropped.
    const auto endWord = [&](const QString& after) {
        if (phones.empty()) {
            // A mark with no sound before it belongs to the word before.
            if (!words.empty() && !after.isEmpty())
                words.back().after = after;
            return;
        }
        // The lexicon knows stressed (1) and unstressed (0) vowels only; a
        // word with no stress marked is stressed on its first vowel, so that
        // it keeps an accent.
        if (std::find(stress.begin(), stress.end(), true) == stress.end()) {
            // "h eh l ow" thus comes out like "h eh 1 l ow": hh eh1 l ow0. A word of consonants
            // alone stays without stress.
            const auto vowel = std::find_if(phones.begin(), phones.end(), [](auto* p) { return p->vowel; });
            if (vowel != phones.end())
                stress[std::size_t(vowel - phones.begin())] = true;
        }
        CmuWord word;
        for (std::size_t i = 0; i < phones.size(); ++i) {
            const QLatin1String cmu(phones[i]->cmu);
            if (!phones[i]->vowel)
                word.phones << cmu;
            else if (!stress[i])
                word.phones << cmu + u'0';
            else // the lexicon has no stressed schwa
                word.phones << (cmu == QLatin1String("ax") ? QStringLiteral("ah1") : cmu + u'1');
        }
        word.after = after;
        words.push_back(std::move(word));
        // The lambda works on the outer lists, so without clearing them the next word would begin
        // with this one's phones.
        phones.clear();
        stress.clear();
    };
    for (int id : ids) {
        if (id <= kEnglishPhoneCount) {
            phones.push_back(&kEnglishPhones[id - 1]);
            stress.push_back(false);
            continue;
        }
        const QLatin1String mark(kEnglishMarks[id - kEnglishPhoneCount - 1]);
        // Both stress levels end up as 1, so "ah 2" gives ah1, the same as "ah 1".
        if (mark == QLatin1String("1") || mark == QLatin1String("2"))
            stress.back() = true; // phoneToId puts a stress mark only after a vowel
        else if (mark == QLatin1String("&"))
            endWord(QString());
        else if (mark == QLatin1String("_") || mark == QLatin1String(","))
            endWord(QStringLiteral(","));
        else if (mark == QLatin1String(".") || mark == QLatin1String("?") || mark == QLatin1String("!"))
            endWord(mark);
        // "-" marks a syllable boundary, which the lexicon finds by itself.
    }
    // The last word may have no mark after it. If one has already closed it, this call finds no
    // phones and leaves the stored mark as it is.
    endWord(QString());
    return words;
}

} // namespace PhoneConvert
