/*
 * Translates Japanese and US English pronunciation strings to lists of numeric ids and back, and
 * turns them into plain text or eSpeak phonemes for a speech engine. Parsing to ids doubles as
 * validation: an unknown symbol, a misplaced mark or a string without a single sound yields an
 * empty list. toSpeakable and toEspeakPhonemes run that parse first and return an empty string
 * when it fails, so the code behind it relies on well-formed input. The position of an entry in
 * the mark and phoneme tables determines its id, so inserting or reordering entries changes the
 * ids.
 */
#include "speech/PhoneConvert.h"

#include <QRegularExpression>
#include <QStringList>

namespace PhoneConvert {
namespace {

// Japanese: the marks take ids 1..12, the katakana ァ..ヶ follow from 13.
const QStringView kJapaneseMarks(u"'+|.?!_゜・ーヽヾ");
constexpr int kKanaFirst = 0x30A1; // ァ
constexpr int kKanaLast = 0x30F6;  // ヶ
// One past the 12 marks; a mark added to the string above would collide with ァ unless this moves
// too. ァ is 13, カ (0x30AB) is 13 + 10 = 23 and ヶ, the last, is 98.
constexpr int kKanaBase = 13;

// The long mark ー and the repeat marks ヽ and ヾ lie above ヶ, so they are not kana here and get
// their ids as marks.
bool isKana(QChar c)
{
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

std::vector<int> japaneseIds(const QString& text)
{
    std::vector<int> ids;
    // Set by the first kana and never cleared: a mark such as ー needs some kana earlier in the
    // string, not directly before it. It also refuses a string made only of marks.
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
    return sound ? ids : std::vector<int>();
}

struct EnglishPhone {
    const char* symbol;
    const char* espeak;
    const char* letters; // a respelling the engines read close to the sound
    // Decides whether a stress mark may follow.
    bool vowel;
};
const EnglishPhone kEnglishPhones[] = {
    {"aa", "A:", "ah", true},  {"ae", "a", "a", true},   {"ah", "V", "u", true},    {"ao", "O:", "aw", true},
    {"aw", "aU", "ow", true},  {"ax", "@", "a", true},   {"ay", "aI", "eye", true}, {"b", "b", "b", false},
    {"ch", "tS", "ch", false}, {"d", "d", "d", false},   {"dh", "D", "th", false},  {"eh", "E", "e", true},
    {"er", "3:", "er", true},  {"ey", "eI", "ay", true}, {"f", "f", "f", false},    {"g", "g", "g", false},
    {"h", "h", "h", false},    {"ih", "I", "i", true},   {"iy", "i:", "ee", true},  {"jh", "dZ", "j", false},
    {"k", "k", "k", false},    {"l", "l", "l", false},   {"m", "m", "m", false},    {"n", "n", "n", false},
    {"ng", "N", "ng", false},  {"ow", "oU", "oh", true}, {"oy", "OI", "oy", true},  {"p", "p", "p", false},
    {"r", "r", "r", false},    {"s", "s", "s", false},   {"sh", "S", "sh", false},  {"t", "t", "t", false},
    {"th", "T", "th", false},  {"uh", "U", "oo", true},  {"uw", "u:", "oo", true},  {"v", "v", "v", false},
    {"w", "w", "w", false},    {"y", "j", "y", false},   {"z", "z", "z", false},    {"zh", "Z", "zh", false},
};
constexpr int kEnglishPhoneCount = int(std::size(kEnglishPhones));
// Special symbols after the phonemes: ids 41..49.
const char* const kEnglishMarks[] = {"-", "!", "&", ",", ".", "?", "_", "1", "2"};

std::vector<int> englishIds(const QString& text)
{
    std::vector<int> ids;
    bool sound = false;
    bool lastVowel = false;
    // Symbols must be separated by white space: "h eh 1 l ow" gives 17, 12, 48, 22, 26, while
    // "heh" matches no entry and fails the whole string.
    for (const QString& token : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QString symbol = token.toLower();
        int id = 0;
        // Both searches stop at the first match through !id; 0 can mean "not found" because ids
        // start at 1.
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
            // Other marks come between a vowel and its stress, so "eh & 1" is refused.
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
    // Unicode places each of these voiced kana one code after its plain form: カ is 0x30AB, ガ
    // 0x30AC. ウ needs its own case because ヴ sits apart at 0x30F4.
    if (kVoiceable.contains(c))
        return QChar(char16_t(c.unicode() + 1));
    if (c == u'ウ')
        return u'ヴ';
    return c;
}

QString japaneseSpeakable(const QString& text)
{
    QString out;
    // What ヽ repeats and ヾ repeats voiced: カヾ gives カガ. ー does not replace it, so カーヽ gives カーカ.
    // japaneseIds has already refused a repeat mark with no kana before it, so it is set whenever
    // it is read.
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
    return out.simplified();
}

} // namespace

std::vector<int> phoneToId(int languageId, const QString& pronunciation)
{
    if (languageId == kJapanese)
        return japaneseIds(pronunciation);
    if (languageId == kEnglishUs)
        return englishIds(pronunciation);
    // An unsupported language looks the same to the caller as an invalid pronunciation.
    return {};
}

// Undoes phoneToId except for spacing and case: English symbols come out in lower case with one
// space between them, Japanese without its blanks. One id out of range empties the whole result,
// but the order of the marks is not checked.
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
    const std::vector<int> ids = phoneToId(languageId, pronunciation);
    if (ids.empty())
        return {};
    if (languageId == kJapanese)
        return japaneseSpeakable(pronunciation);
    // The respellings run together into words: "h eh 1 l ow" becomes "heloh". Stress marks and "-"
    // leave nothing behind.
    QString out;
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
    for (int id : ids) {
        if (id <= kEnglishPhoneCount) {
            sounds << QLatin1String(kEnglishPhones[id - 1].espeak);
            continue;
        }
        const QLatin1String mark(kEnglishMarks[id - kEnglishPhoneCount - 1]);
        // englishIds lets a stress mark through only after a vowel, so back() is that vowel: "h eh
        // 1 l ow" becomes [[h'EloU]].
        if ((mark == QLatin1String("1") || mark == QLatin1String("2")) && !sounds.isEmpty())
            sounds.back().prepend(mark == QLatin1String("1") ? u'\'' : u',');
        else if (mark == QLatin1String("&"))
            sounds << QStringLiteral(" ");
        else if (mark == QLatin1String("_") || mark == QLatin1String(",") || mark == QLatin1String(".") ||
                 mark == QLatin1String("?") || mark == QLatin1String("!"))
            sounds << QStringLiteral("_:");
    }
    // The double brackets make eSpeak read the content as phonemes instead of text; simplified()
    // trims a word gap left at either end.
    return QStringLiteral("[[") + sounds.join(QString()).simplified() + QStringLiteral("]]");
}

} // namespace PhoneConvert
