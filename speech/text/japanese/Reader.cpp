// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/Reader.h"

#include "speech/core/PhoneConvert.h"
#include "speech/text/LexiconSnapshot.h"
#include "speech/text/japanese/Characters.h"
#include "speech/text/japanese/Homographs.h"
#include "speech/text/japanese/LatinWords.h"

#include <algorithm>
#include <utility>

namespace Japanese {
namespace {

// MeCab's lattice grows with its input: long texts go in pieces of about this size.
constexpr int kChunkLength = 1000;

bool isLatinOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiLetter(c) || isAsciiDigit(c) || (u >= 0xFF10 && u <= 0xFF19) ||
           (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
}

bool isHyphen(QChar c)
{
    return c == u'-';
}

} // namespace

// The rules that read MeCab's words, in the order they are tried: the first
// that takes a word reads it. A new rule is a member function returning
// Read::No where it does not apply, and one line here where it wins over
// the rules below it.
const Reader::Rule Reader::kRules[] = {
    &Reader::givenReading,        // 吾輩《わがはい》: the text's own reading (Aozora.cpp)
    &Reader::rangeDash,           // 5〜10人, 10時～12時, 5-10: カラ
    &Reader::minusSign,           // -5: マイナス, said with the number after it
    &Reader::rangeOfWords,        // 東京～大阪, 月～金: カラ
    &Reader::blockHyphen,         // 千代田区1-2-3: イチノ ニノ サン
    &Reader::weekdayWord,         // 月・水・金, 5日(月): ゲツ, ゲツヨービ
    &Reader::slashBetweenLetters, // a/b: スラッシュ
    &Reader::number,              // digits and kanji numerals with their counters and units
    &Reader::currencyAmount,      // $100: ヒャクドル
    &Reader::kanjiMonth,          // 三月 before 一日 ツイタチ
    &Reader::howMany,             // 何本 ナンボン, 何百 ナンビャク
    &Reader::latinWords,          // read_file, config.json, --help
    &Reader::signs,               // punctuation and signs: pauses, or their names
    &Reader::homograph,           // 市場 イチバ where fish are bought (Homographs.cpp)
    &Reader::dictionaryWord,      // MeCab's reading
};

Reader::Reader(const QString& text, bool names, const LexiconSnapshot* lexicon, bool aozora)
    : m_aozora(aozora ? Aozora::resolve(text) : Aozora::Resolved{text, {}}), m_written(m_aozora.text),
      m_text(normalized(m_written)), m_names(names),
      m_lexicon(lexicon && !lexicon->empty() ? lexicon : nullptr)
{
}

std::vector<SpokenWord> Reader::run(const std::vector<ReadingSpan>& spans)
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

bool Reader::isPlain(const ReadingSpan& s)
{
    return !s.spell && (s.context == ReadingContext::Plain || s.context == ReadingContext::Cardinal ||
                        s.context == ReadingContext::Decimal || s.context == ReadingContext::Address);
}

void Reader::word(const QString& text, int begin, int end, bool attach)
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

void Reader::words(const QStringList& list, int begin, int end)
{
    for (const QString& w : list)
        word(w, begin, end);
}

// A word that is no part of a number ends all that the number left open.
void Reader::closeNumber()
{
    m_number = NumberState();
}

// The part of speech a partofsp tag gives the text at a position.
int Reader::partOfSpeechAt(int pos) const
{
    const auto after = std::upper_bound(m_spans->begin(), m_spans->end(), pos,
                                        [](int p, const ReadingSpan& s) { return p < s.begin; });
    return after == m_spans->begin() ? 0 : std::prev(after)->partOfSpeech;
}

// The lexicon word at pos within [pos, end), its length, and what it says; 0 when none.
int Reader::lexiconMatch(int pos, int end, QString* said) const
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
        return joiner >= 0 && beyond >= 0 && beyond < m_written.size() && isLatinJoiner(m_written[joiner]) &&
               isLatinOrDigit(m_written[beyond]);
    };
    if ((isLatinOrDigit(m_written[pos]) && joined(pos - 1, pos - 2)) ||
        (isLatinOrDigit(m_written[pos + length - 1]) && joined(pos + length, pos + length + 1)))
        return 0;
    *said = PhoneConvert::toSpeakable(PhoneConvert::kJapanese, entry->pronunciation);
    return said->isEmpty() ? 0 : length;
}

// What the application lexicon says for a part of a Latin run; empty when nothing.
QString Reader::lexiconReading(QStringView part) const
{
    const LexiconEntry* entry = m_lexicon ? m_lexicon->find(PhoneConvert::kJapanese, part) : nullptr;
    return entry ? PhoneConvert::toSpeakable(PhoneConvert::kJapanese, entry->pronunciation) : QString();
}

void Reader::readPlain(int begin, int end)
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
        // The text's own reading of a word comes before the lexicons'.
        if (length == 0 || overlapsGiven(i, i + length))
            continue;
        readAnalysed(from, i);
        word(said, i, i + length);
        // Its marks end a sentence as a full stop in the text would.
        m_words.back().sentenceEnd = said.endsWith(u'.') || said.endsWith(u'?') || said.endsWith(u'!');
        closeNumber();
        from = i + length;
        i = from - 1;
    }
    readAnalysed(from, end);
}

void Reader::readAnalysed(int begin, int end)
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
        readNodes(signsApart(Mecab::analyse(m_text, start, stop, kNothing, wholesIn(start, stop))));
        start = stop;
    }
}

void Reader::readNodes(const Nodes& nodes)
{
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (nodes[k].blankBefore)
            m_blank = true;
        for (const Rule rule : kRules) {
            const Read read = (this->*rule)(nodes, k);
            if (read == Read::Word)
                closeNumber();
            if (read != Read::No)
                break;
        }
    }
}

bool Reader::attaches(const Node& n)
{
    if (n.pos1 == "助詞" || n.pos1 == "助動詞" || n.pos2 == "接尾")
        return true;
    return (n.pos1 == "動詞" || n.pos1 == "形容詞") && n.pos2 == "非自立";
}

// The auxiliary う of ましょう, でしょう, だろう, 行こう lengthens the o-row
// mora before it, as よう is ヨー: speech has [oː] there, never [ou].
bool Reader::volitional(const Node& n, QStringView s) const
{
    if (n.pos1 != "助動詞" || m_words.empty() || m_words.back().end != n.begin || m_blank)
        return false;
    if (s == u"よう")
        return true;
    const QString& before = m_words.back().text;
    return s == u"う" && !before.isEmpty() &&
           QStringView(u"オコゴソゾトドノホボポモヨョロヲォ").contains(before.back());
}

bool Reader::latinOrDigits(const Node& n) const
{
    return all(surface(n), isAsciiLetter) || all(surface(n), isAsciiDigit);
}

// The last node of the Latin run that starts at node k (MeCab cuts
// "--help", "Wi-Fi", "config.json" into pieces), or nodes.size() when none starts there.
std::size_t Reader::latinRun(const Nodes& nodes, std::size_t k) const
{
    const std::size_t count = nodes.size();
    std::size_t first = k;
    // The hyphens of a command-line option, after a blank or at the start.
    if (all(surface(nodes[k]), isHyphen) &&
        (nodes[k].begin == 0 || !isLatinOrDigit(m_text[nodes[k].begin - 1]))) {
        while (first + 1 < count && !nodes[first + 1].blankBefore && all(surface(nodes[first + 1]), isHyphen))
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
        } else if (all(surface(nodes[j + 1]), isLatinJoiner) && j + 2 < count && !nodes[j + 2].blankBefore &&
                   latinOrDigits(nodes[j + 2])) {
            j += 2;
        } else {
            break;
        }
    }
    return j;
}

// The reading the text gives the word at begin (its end may take in the
// hidden ruby after it); nullptr when none.
const Aozora::Given* Reader::givenAt(int begin, int end) const
{
    const std::vector<Aozora::Given>& given = m_aozora.given;
    const auto it = std::lower_bound(given.begin(), given.end(), begin,
                                     [](const Aozora::Given& g, int pos) { return g.begin < pos; });
    return it != given.end() && it->begin == begin && it->end <= end ? &*it : nullptr;
}

bool Reader::overlapsGiven(int begin, int end) const
{
    return std::any_of(m_aozora.given.begin(), m_aozora.given.end(),
                       [begin, end](const Aozora::Given& g) { return g.begin < end && begin < g.end; });
}

std::vector<Mecab::Whole> Reader::wholesIn(int begin, int end) const
{
    std::vector<Mecab::Whole> wholes;
    for (const Aozora::Given& g : m_aozora.given) {
        if (g.begin >= begin && g.end <= end)
            wholes.push_back(Mecab::Whole{g.begin, g.end});
    }
    return wholes;
}

// The rules, in the order of kRules.

// A word the text gives its reading: no rule of ours reads it otherwise.
Reader::Read Reader::givenReading(const Nodes& nodes, std::size_t& k)
{
    const Node& n = nodes[k];
    const Aozora::Given* g = n.whole ? givenAt(n.begin, n.end) : nullptr;
    if (!g)
        return Read::No;
    word(g->reading, n.begin, n.end);
    return Read::Word;
}

Reader::Read Reader::rangeDash(const Nodes& nodes, std::size_t& k)
{
    if (!isRange(nodes, k))
        return Read::No;
    word(QStringLiteral("カラ"), nodes[k].begin, nodes[k].end, true);
    return Read::Sign;
}

// A minus sign directly before a number that does not follow a word.
Reader::Read Reader::minusSign(const Nodes& nodes, std::size_t& k)
{
    const Node& n = nodes[k];
    if (surface(n) != u"-" || k + 1 >= nodes.size() || !isNumeric(nodes[k + 1]) || nodes[k + 1].blankBefore)
        return Read::No;
    if (k > 0 && !n.blankBefore && (isNumeric(nodes[k - 1]) || all(surface(nodes[k - 1]), isAsciiLetter)))
        return Read::No;
    m_number.minus = true;
    return Read::Sign;
}

Reader::Read Reader::rangeOfWords(const Nodes& nodes, std::size_t& k)
{
    const QStringView s = surface(nodes[k]);
    if ((s != u"~" && s != u"〜") || k == 0 || k + 1 >= nodes.size() || !rangeSide(nodes[k - 1]) ||
        !rangeSide(nodes[k + 1]))
        return Read::No;
    word(QStringLiteral("カラ"), nodes[k].begin, nodes[k].end, true);
    return Read::Sign;
}

Reader::Read Reader::blockHyphen(const Nodes& nodes, std::size_t& k)
{
    if (surface(nodes[k]) != u"-" || !blockNumber(nodes, k))
        return Read::No;
    word(QStringLiteral("ノ"), nodes[k].begin, nodes[k].end, true);
    return Read::Sign;
}

Reader::Read Reader::weekdayWord(const Nodes& nodes, std::size_t& k)
{
    const QString day = weekday(nodes, k);
    if (day.isEmpty())
        return Read::No;
    word(day, nodes[k].begin, nodes[k].end);
    return Read::Word;
}

// a/b: a slash between Latin words is said.
Reader::Read Reader::slashBetweenLetters(const Nodes& nodes, std::size_t& k)
{
    const Node& n = nodes[k];
    if (surface(n) != u"/" || k == 0 || k + 1 >= nodes.size() || n.blankBefore || nodes[k + 1].blankBefore ||
        !all(surface(nodes[k - 1]), isAsciiLetter) || !all(surface(nodes[k + 1]), isAsciiLetter))
        return Read::No;
    word(QStringLiteral("スラッシュ"), n.begin, n.end);
    return Read::Sign;
}

Reader::Read Reader::number(const Nodes& nodes, std::size_t& k)
{
    if (!isNumeric(nodes[k]))
        return Read::No;
    k = readNumber(nodes, k);
    return Read::Number;
}

Reader::Read Reader::latinWords(const Nodes& nodes, std::size_t& k)
{
    const std::size_t last = latinRun(nodes, k);
    if (last >= nodes.size())
        return Read::No;
    const int b = nodes[k].begin, e = nodes[last].end;
    words(latinRunReading(QStringView(m_text).mid(b, e - b),
                          [this](QStringView part) { return lexiconReading(part); }),
          b, e);
    k = last;
    return Read::Word;
}

// Signs, except Greek letters, which MeCab names (α アルファ).
Reader::Read Reader::signs(const Nodes& nodes, std::size_t& k)
{
    const Node& n = nodes[k];
    const QStringView s = surface(n);
    if (!(n.pos1 == "記号" || markOf(s.front()) || s.front().isSpace()) ||
        (s.front().isLetter() && !n.pron.isEmpty() && all(n.pron, isKatakana)))
        return Read::No;
    readSymbols(n.begin, n.end);
    return Read::Sign;
}

Reader::Read Reader::homograph(const Nodes& nodes, std::size_t& k)
{
    const QString settled = homographReading(nodes, k, m_text);
    if (settled.isEmpty())
        return Read::No;
    word(settled, nodes[k].begin, nodes[k].end, attaches(nodes[k]));
    return Read::Word;
}

Reader::Read Reader::dictionaryWord(const Nodes& nodes, std::size_t& k)
{
    const Node& n = nodes[k];
    const QStringView s = surface(n);
    const QString reading = !volitional(n, s) ? readingOf(n)
                            : s == u"よう"    ? QStringLiteral("ヨー")
                                              : QStringLiteral("ー");
    // Nothing to say leaves the number before it open.
    if (reading.isEmpty())
        return Read::Sign;
    word(reading, n.begin, n.end, attaches(n));
    return Read::Word;
}

} // namespace Japanese
