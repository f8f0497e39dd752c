// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/TextFrontEnd.h"

#include "speech/core/LanguageIds.h"
#include "speech/core/PhoneConvert.h"
#include "speech/text/LexiconSnapshot.h"
#include "speech/text/Numbers.h"
#include "speech/text/japanese/Japanese.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Picks the reader in readBlock: Japanese goes to Japanese::read, the other two to PlainReader,
// which puts numbers and letter names into words for English alone.
enum class Language { Japanese, English, Other };

// Uses the first language of the voice; 0 for a voice that lists none, which languageOf then turns
// into Other.
int languageIdOf(const SpTokenPtr& voice)
{
    const std::vector<int> ids = LanguageIds::languagesOf(voice);
    return ids.empty() ? 0 : ids.front();
}

// The language whose phone set pron tags and lexicon words use for a voice;
// 0 when there is none. A voice of more than one language takes the first
// that has one (Flite's Scottish voice speaks with the US English lexicon).
int phoneLanguageOf(const SpTokenPtr& voice)
{
    for (int id : LanguageIds::languagesOf(voice)) {
        if (id == PhoneConvert::kJapanese || id == PhoneConvert::kEnglishUs)
            return id;
    }
    return 0;
}

Language languageOf(int id)
{
    // The low ten bits of a Windows language id are the primary language, so regional variants
    // fall together: 0x0409 and 0x0809 both give 0x09.
    switch (id & 0x3ff) {
    case 0x11:
        return Language::Japanese;
    case 0x09:
        return Language::English;
    default:
        return Language::Other;
    }
}

bool isBlank(QChar c)
{
    return c.isSpace();
}

// Leaves out the voice because readTextRun already starts a new block when it changes; context,
// spelling and part of speech are compared there as well.
bool sameProsody(const MarkupState& a, const MarkupState& b)
{
    return a.volume == b.volume && a.rate == b.rate && a.pitch == b.pitch && a.emphasis == b.emphasis;
}
// Callers pass the last character of a blank-separated word, so the dot inside "3.14" ends nothing
// while the one in "done." does.
bool endsSentence(QChar c)
{
    return QStringView(u".!?。！？").contains(c);
}

// Text for engines that read it themselves: words as written, with what a
// context or spelling asks for put into words.
class PlainReader {
public:
    // `lexicon` (or nullptr) gives US English words as phonemes.
    PlainReader(const QString& text, bool english, const LexiconSnapshot* lexicon)
        : m_text(text), m_english(english), m_lexicon(lexicon && !lexicon->empty() ? lexicon : nullptr)
    {
    }

    // Spans are read in order. Spelling wins over a context, and a context whose text does not fit
    // its pattern falls back to the text as written. The words are moved out at the end, so a
    // reader serves one run.
    std::vector<SpokenWord> run(const std::vector<ReadingSpan>& spans)
    {
        for (const ReadingSpan& span : spans) {
            m_partOfSpeech = span.partOfSpeech;
            if (span.spell)
                spell(span.begin, span.end);
            else if (!special(span))
                asWritten(span.begin, span.end);
        }
        return std::move(m_words);
    }

private:
    // An empty text adds no word. The word starts out unattached, which makes the builder put a
    // space before it when it joins an earlier word in the same piece.
    void word(const QString& text, int begin, int end, bool sentenceEnd = false)
    {
        if (text.isEmpty())
            return;
        m_words.push_back(SpokenWord{text, begin, end, false, sentenceEnd});
    }

    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

    // Lexicon words stand whole: no letter or digit of the text runs on
    // past either end of a match.
    bool wholeWord(int begin, int end) const
    {
        // An end of the match is clean when it touches the edge of the text or when the characters
        // on its two sides are not both word characters. "cat" in "cats" fails at the end, because
        // "t" and "s" both are.
        const bool before = begin == 0 || !isWordChar(m_text[begin - 1]) || !isWordChar(m_text[begin]);
        const bool after = end == m_text.size() || !isWordChar(m_text[end]) || !isWordChar(m_text[end - 1]);
        return before && after;
    }

    // Reads a stretch with no special meaning. With a lexicon it scans for matches and sends the
    // text between them through plainWords; without one the whole stretch goes there.
    void asWritten(int begin, int end)
    {
        if (!m_lexicon) {
            plainWords(begin, end);
            return;
        }
        // Words of the lexicon as their phonemes, the text between them as it stands.
        const QStringView text = QStringView(m_text).left(end);
        // Start of the text not yet turned into words; everything before it has been added.
        int from = begin;
        for (int i = begin; i < end; ++i) {
            // Looks a word up only where one can start. The character before i may lie in an
            // earlier span, so a span that begins in the middle of a word does not match there.
            if (isBlank(m_text[i]) || (i > 0 && isWordChar(m_text[i - 1]) && isWordChar(m_text[i])))
                continue;
            const LexiconEntry* entry = nullptr;
            // The view is cut at the end of the span but starts at 0, so a match cannot run into
            // the next span and i is the same index in the view and in m_text.
            const int length =
                int(m_lexicon->longestMatchAt(PhoneConvert::kEnglishUs, text, i, m_partOfSpeech, &entry));
            // An entry whose phonemes do not convert to ids is passed over, and its text stays in
            // the plain stretch for the engine to pronounce.
            if (length <= 0 || !entry || !wholeWord(i, i + length) ||
                PhoneConvert::phoneToId(PhoneConvert::kEnglishUs, entry->pronunciation).empty())
                continue;
            // The text before the match has to be added first, since the builder takes words in
            // spoken order.
            plainWords(from, i);
            // Attached when no blank precedes it, as after an opening quote. It does not end a
            // sentence itself: in "cat." the dot follows as a plain attached word and carries the
            // sentence end.
            SpokenWord w{entry->pronunciation, i, i + length, i > 0 && !isBlank(m_text[i - 1]), false, true};
            m_words.push_back(std::move(w));
            from = i + length;
            // One less than the next position, because the loop adds one before it looks again.
            i = from - 1;
        }
        plainWords(from, end);
    }

    // Splits at blanks and keeps punctuation on its word. The positions stay those of m_text,
    // which readBlock later maps back to the source.
    void plainWords(int begin, int end)
    {
        int i = begin;
        while (i < end) {
            while (i < end && isBlank(m_text[i]))
                ++i;
            int j = i;
            while (j < end && !isBlank(m_text[j]))
                ++j;
            // The text is not empty here, so word() is sure to add an entry and the attach flag
            // set below lands on this word.
            if (j > i) {
                word(m_text.mid(i, j - i), i, j, endsSentence(m_text[j - 1]));
                // A word cut by a change of prosody stays one word.
                m_words.back().attach = i > 0 && !isBlank(m_text[i - 1]);
            }
            i = j;
        }
    }

    // The name of a letter or digit for English; in other languages, and for other characters, the
    // character itself for the engine to name.
    QString letter(QChar c) const
    {
        // Indexed by the distance from "a", so the 26 names must stay in alphabetical order.
        static const char* const kNames[] = {
            "ay", "bee", "see", "dee", "ee", "ef",  "gee", "aitch", "eye", "jay",        "kay", "el",  "em",
            "en", "oh",  "pee", "cue", "ar", "ess", "tee", "you",   "vee", "double you", "ex",  "why", "zee"};
        const char16_t u = c.toLower().unicode();
        if (m_english && u >= 'a' && u <= 'z')
            return QString::fromLatin1(kNames[u - 'a']);
        // Lowercasing leaves digits as they are, so u still holds the digit tested through c.
        if (m_english && c >= u'0' && c <= u'9')
            return Numbers::englishDigits(std::string(1, char(u)));
        return QString(c);
    }

    // Makes a word of each character that is not blank, so the builder sets spaces between them:
    // "AB 1" becomes "ay bee one" in English.
    void spell(int begin, int end)
    {
        for (int i = begin; i < end; ++i) {
            // The second half of a surrogate pair was already spoken together with its first half.
            if (m_text[i].isLowSurrogate())
                continue;
            // A character outside the basic plane takes two code units and must go out as a pair;
            // half of it would not be valid text.
            const int size = m_text[i].isHighSurrogate() && i + 1 < end ? 2 : 1;
            if (!isBlank(m_text[i]))
                word(size == 2 ? m_text.mid(i, 2) : letter(m_text[i]), i, i + size);
        }
    }

    // Every ASCII digit becomes a word of its own, so "12" is "one two" in English and "1 2"
    // elsewhere, not twelve. What stands between digits is read as written.
    void digits(int begin, int end)
    {
        int i = begin;
        while (i < end) {
            if (m_text[i] >= u'0' && m_text[i] <= u'9') {
                word(m_english ? letter(m_text[i]) : QString(m_text[i]), i, i + 1);
                ++i;
                continue;
            }
            int j = i;
            while (j < end && !(m_text[j] >= u'0' && m_text[j] <= u'9'))
                ++j;
            asWritten(i, j);
            i = j;
        }
    }

    // Returns true once it has added the words of the span; on false nothing was added and run()
    // must read the text itself.
    bool special(const ReadingSpan& span)
    {
        const QString text = m_text.mid(span.begin, span.end - span.begin);
        switch (span.context) {
        case ReadingContext::Digit:
        case ReadingContext::Phone:
            digits(span.begin, span.end);
            return true;
        default:
            break;
        }
        // Digits and phone numbers above work in any language; the contexts below produce English
        // words.
        if (!m_english)
            return false;
        QString said;
        switch (span.context) {
        case ReadingContext::Time:
            said = time(text);
            break;
        case ReadingContext::Fraction:
            said = fraction(text);
            break;
        case ReadingContext::Currency:
            said = currency(text);
            break;
        case ReadingContext::Url:
        case ReadingContext::Email:
            said = address(text);
            break;
        case ReadingContext::DateMdy:
        case ReadingContext::DateDmy:
        case ReadingContext::DateYmd:
        case ReadingContext::DateYm:
        case ReadingContext::DateMy:
        case ReadingContext::DateDm:
        case ReadingContext::DateMd:
        case ReadingContext::DateYear:
            said = date(text, span.context);
            break;
        default:
            break;
        }
        // The helpers return an empty string when the text does not have the form its context
        // promises, which leads back to reading it as written.
        if (said.isEmpty())
            return false;
        // The whole span becomes one word, so every part of the phrase points to the same source
        // range.
        word(said, span.begin, span.end);
        return true;
    }

    // "9:00" gives "nine o'clock", "10:05:01" gives "ten oh five and one second".
    static QString time(const QString& text)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{2})(?:\\s*:\\s*(\\d{2}))?\\s*$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return {};
        const int hours = m.captured(1).toInt(), minutes = m.captured(2).toInt();
        if (hours > 24 || minutes > 59)
            return {};
        // Going through int drops a leading zero, so "09" is read like "9".
        QString out = Numbers::englishCardinal(std::to_string(hours));
        if (minutes == 0)
            out += QStringLiteral(" o'clock");
        else if (minutes < 10)
            out += QStringLiteral(" oh ") + Numbers::englishCardinal(std::to_string(minutes));
        else
            out += QLatin1Char(' ') + Numbers::englishCardinal(std::to_string(minutes));
        // The length is 0 when the optional seconds were not written.
        if (m.capturedLength(3) > 0) {
            const int seconds = m.captured(3).toInt();
            out += QStringLiteral(" and ") + Numbers::englishCardinal(std::to_string(seconds)) +
                   (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
        }
        return out;
    }

    // Takes an optional whole number in front: "1 3/4" gives "one and three quarters", "2/3" gives
    // "two thirds".
    static QString fraction(const QString& text)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*(?:(\\d+)\\s+)?(\\d+)\\s*/\\s*(\\d+)\\s*$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return {};
        const std::string numerator = m.captured(2).toStdString(), denominator = m.captured(3).toStdString();
        // Decides between singular and plural of the lower part. smallValue gives -1 for a number
        // too long for it, which counts as plural here and takes the ordinal as a denominator.
        const bool one = Numbers::smallValue(numerator) == 1;
        QString below;
        if (Numbers::smallValue(denominator) == 2)
            below = one ? QStringLiteral("half") : QStringLiteral("halves");
        else if (Numbers::smallValue(denominator) == 4)
            below = one ? QStringLiteral("quarter") : QStringLiteral("quarters");
        else
            below = Numbers::englishOrdinal(denominator) + (one ? QString() : QStringLiteral("s"));
        QString out = Numbers::englishCardinal(numerator) + QLatin1Char(' ') + below;
        if (m.capturedLength(1) > 0)
            out = Numbers::englishCardinal(m.captured(1).toStdString()) + QStringLiteral(" and ") + out;
        return out;
    }

    // "$1,234.5" gives "one thousand two hundred thirty-four dollars and fifty cents". The whole
    // part stays a string of digits, so its size is not bound by an integer type.
    static QString currency(const QString& text)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*([$¥€£])\\s*([\\d,]+)(?:\\.(\\d{1,2}))?\\s*$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return {};
        QString whole = m.captured(2);
        whole.remove(u',');
        const QChar sign = m.captured(1).front();
        // Only the whole part decides the unit: "$1.50" is "one dollar and fifty cents".
        const bool single = Numbers::smallValue(whole.toStdString()) == 1;
        const QString unit = sign == u'$'   ? (single ? QStringLiteral("dollar") : QStringLiteral("dollars"))
                             : sign == u'€' ? (single ? QStringLiteral("euro") : QStringLiteral("euros"))
                             : sign == u'£' ? (single ? QStringLiteral("pound") : QStringLiteral("pounds"))
                                            : QStringLiteral("yen");
        QString out = Numbers::englishCardinal(whole.toStdString()) + QLatin1Char(' ') + unit;
        if (m.capturedLength(3) > 0) {
            QString cents = m.captured(3);
            // A single decimal means tenths: ".5" is padded to "50", while ".05" stays 5.
            if (cents.size() == 1)
                cents += u'0';
            const int c = cents.toInt();
            // Zero cents are left unsaid, so "$3.00" is "three dollars".
            if (c > 0)
                out += QStringLiteral(" and ") + Numbers::englishCardinal(std::to_string(c)) +
                       (c == 1 ? QStringLiteral(" cent") : QStringLiteral(" cents"));
        }
        return out;
    }

    static QString address(const QString& text)
    {
        QString out;
        for (QChar c : text) {
            const char* name = c == u'.'   ? " dot "
                               : c == u'@' ? " at "
                               : c == u'/' ? " slash "
                               : c == u':' ? " colon "
                               : c == u'-' ? " dash "
                               : c == u'_' ? " underscore "
                                           : nullptr;
            if (name)
                out += QLatin1String(name);
            else
                out += c;
        }
        // Neighbouring separators leave double spaces between their names, as in "://"; this
        // reduces them to one and trims the ends.
        return out.simplified();
    }

    // Says month, day, year whatever the written order: "25/12/2024" as DateDmy becomes "December
    // twenty-fifth twenty twenty-four". Parts the context does not name are left out.
    static QString date(const QString& text, ReadingContext context)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*(\\d+)(?:\\s*[/.\\-]\\s*(\\d+))?(?:\\s*[/.\\-]\\s*(\\d+))?\\s*$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return {};
        // Holds just the groups that matched, because splitDate judges by their count whether the
        // text fits the context.
        std::vector<std::string> n;
        for (int g = 1; g <= 3; ++g) {
            if (m.capturedLength(g) > 0)
                n.push_back(m.captured(g).toStdString());
        }
        std::string year, month, day;
        const bool ok = Numbers::splitDate(n, context, &year, &month, &day);
        // A date without a day gets a stand-by 1 here so that it passes the range check; the day
        // is still left unsaid below.
        const int d = day.empty() ? 1 : Numbers::smallValue(day);
        if (!ok || d < 1 || d > 31 ||
            (!month.empty() && Numbers::englishMonth(Numbers::smallValue(month)).isEmpty()))
            return {};
        QStringList words;
        if (!month.empty())
            words << Numbers::englishMonth(Numbers::smallValue(month));
        if (!day.empty())
            words << Numbers::englishOrdinal(day);
        if (!year.empty())
            words << Numbers::englishYear(year);
        return words.join(QLatin1Char(' '));
    }

    // A reference, so the text must outlive the reader.
    const QString& m_text;
    const bool m_english;
    // Null for an empty lexicon too, so asWritten needs a single test.
    const LexiconSnapshot* const m_lexicon;
    // Part of speech of the span being read, set by run() and passed to the lexicon lookup.
    int m_partOfSpeech = 0;
    std::vector<SpokenWord> m_words;
};

// Puts words with their markup state together into pieces.
class PieceBuilder {
public:
    PieceBuilder(const QString& source, bool punctuation) : m_source(source), m_punctuation(punctuation) {}

    // `phonemes`: text is a word's US English phoneme symbols.
    void addWord(const QString& text, const MarkupState& state, int sourceBegin, int sourceEnd, bool attach,
                 bool sentenceEnd, bool engineNamesPunctuation, bool phonemes = false)
    {
        // The piece this word would need. It is compared with the last one to decide whether the
        // word joins it or opens a new piece.
        SpeechPiece wanted;
        wanted.volumePercent = state.volume;
        // Emphasis: a little slower and higher.
        wanted.rateDelta = std::clamp(state.rate - (state.emphasis ? 1 : 0), -10, 10);
        // Clamped after the emphasis is added, so a pitch of 9 with emphasis stops at 10.
        wanted.pitch = std::clamp(state.pitch + (state.emphasis ? 2 : 0), -10, 10);
        wanted.voice = state.voice;
        // Callers pass false for Japanese words, whose reader was given the punctuation flag
        // itself, and for pronunciation tags.
        wanted.punctuation = m_punctuation && engineNamesPunctuation;
        // The number of sentences finished so far is the index of the current one. As sameSpeech
        // compares it, a piece with words does not run across a sentence end.
        wanted.sentence = int(m_boundaries.size());
        // A last piece that holds silence alone can take any word, since it has no speech settings
        // of its own yet.
        const bool reuse =
            !m_pieces.empty() && (m_texts.back().empty() || sameSpeech(m_pieces.back(), wanted));
        if (reuse) {
            if (m_texts.back().empty()) {
                // The assignment below replaces the whole piece, so the pause collected before the
                // words has to be carried over.
                wanted.silenceMs = m_pieces.back().silenceMs;
                m_pieces.back() = wanted;
            } else if (!attach) {
                m_texts.back().text += u' ';
            }
        } else {
            m_pieces.push_back(wanted);
            m_texts.emplace_back();
        }
        Draft& draft = m_texts.back();
        // Text gathered so far becomes a run of its own before the phonemes, which keeps the
        // spoken order; text that follows gathers in draft.text again.
        if (phonemes) {
            if (!draft.text.isEmpty())
                draft.runs.emplace_back(false, std::exchange(draft.text, QString()));
            draft.runs.emplace_back(true, text);
        } else {
            draft.text += text;
        }
        // Taking the maximum keeps the boundaries from running backwards when a word ends earlier
        // in the source than one before it.
        m_lastEnd = std::max(m_lastEnd, sourceEnd);
        (void)sourceBegin;
        // Recorded after the word is stored, so the word that ends a sentence still belongs to it
        // and the next one opens a new index.
        if (sentenceEnd)
            m_boundaries.push_back(m_lastEnd);
    }

    // Silence belongs to the piece of the words that follow it and plays before them. At the end
    // of the text it stays a piece without words.
    void addSilence(std::int64_t ms)
    {
        SpeechPiece piece;
        piece.silenceMs = ms;
        piece.sentence = int(m_boundaries.size());
        // Silences in a row add up: 200 ms and 300 ms become one piece of 500 ms.
        if (!m_pieces.empty() && m_texts.back().empty()) {
            m_pieces.back().silenceMs += ms;
            return;
        }
        m_pieces.push_back(piece);
        m_texts.emplace_back();
    }

    // Moves the drafts into their pieces and works out the sentence ranges. The pieces are moved
    // out, so this is the last call on a builder.
    FrontEndResult finish()
    {
        FrontEndResult result;
        const auto utf8 = [](const QString& text) {
            const QByteArray bytes = text.toUtf8();
            return std::string(bytes.constData(), std::size_t(bytes.size()));
        };
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            Draft& draft = m_texts[i];
            // A piece without phonemes carries its words in text; otherwise they all go into runs
            // and text stays empty.
            if (draft.runs.empty()) {
                m_pieces[i].text = utf8(draft.text);
                continue;
            }
            if (!draft.text.isEmpty())
                draft.runs.emplace_back(false, draft.text);
            for (const auto& [phonemes, text] : draft.runs)
                m_pieces[i].runs.push_back(
                    SpeechRun{phonemes ? SpeechRun::Phonemes : SpeechRun::Text, utf8(text)});
        }
        result.pieces = std::move(m_pieces);
        // Sentences run from one boundary to the next, blanks around them left out.
        const int length = int(m_source.size());
        int start = 0;
        std::vector<int> ends = m_boundaries;
        // The stretch after the last boundary counts as a sentence too, so every index stored in a
        // piece has an entry. "Hi. Yo." has boundaries 3 and 7 and gives (0, 3), (4, 3) and an
        // empty one at 7.
        ends.push_back(length);
        for (int end : ends) {
            end = std::clamp(end, start, length);
            int from = start, to = end;
            while (from < to && isBlank(m_source[from]))
                ++from;
            while (to > from && isBlank(m_source[to - 1]))
                --to;
            result.sentences.push_back(SentenceSpan{from, to - from});
            start = end;
        }
        // A text of markup alone still has a sentence under way while it is spoken.
        if (result.sentences.size() == 1 && result.sentences[0].length == 0)
            result.sentences[0] = SentenceSpan{0, length};
        // There is at least one sentence, since the source length was added to the ends above.
        result.sentenceLength = result.sentences.front().length;
        return result;
    }

private:
    // Silence is not compared: it comes before the words of a piece and does not change how they
    // sound.
    static bool sameSpeech(const SpeechPiece& a, const SpeechPiece& b)
    {
        return a.volumePercent == b.volumePercent && a.rateDelta == b.rateDelta && a.pitch == b.pitch &&
               a.voice == b.voice && a.punctuation == b.punctuation && a.sentence == b.sentence;
    }

    // What a piece says so far: runs (phonemes or not) and the text after them.
    struct Draft {
        // The flag is true for phonemes.
        std::vector<std::pair<bool, QString>> runs;
        QString text;
        bool empty() const { return runs.empty() && text.isEmpty(); }
    };

    const QString& m_source;
    const bool m_punctuation;
    std::vector<SpeechPiece> m_pieces;
    // Grows in step with m_pieces: entry i holds the words of piece i until finish() writes them
    // into it.
    std::vector<Draft> m_texts;
    std::vector<int> m_boundaries; // where sentences end in the source
    // Furthest source position reached by a word so far; the next sentence end is placed here.
    int m_lastEnd = 0;
};

// Walks the segments of a markup document and hands the builder the words
// of each: silences as they are, pronunciations as their symbols, text read
// in the language of the voice that speaks it.
class SegmentReader {
public:
    SegmentReader(const MarkupDocument& doc, PieceBuilder& builder, const SpTokenPtr& voice, bool punctuation,
                  const LexiconSnapshot* lexicon, bool aozora)
        : m_doc(doc), m_builder(builder), m_voice(voice), m_punctuation(punctuation), m_lexicon(lexicon),
          m_aozora(aozora)
    {
    }

    // Handles the segments in document order, which is the order in which the builder must receive
    // words and silences.
    void run()
    {
        const std::vector<MarkupSegment>& segments = m_doc.segments;
        std::size_t i = 0;
        while (i < segments.size()) {
            const MarkupSegment& segment = segments[i];
            if (segment.kind == MarkupSegment::Silence) {
                m_builder.addSilence(segment.silenceMs);
                ++i;
            } else if (segment.kind == MarkupSegment::Pronunciation) {
                readPronunciation(segment);
                ++i;
            } else {
                i = readTextRun(i);
            }
        }
    }

private:
    const MarkupState& stateOf(int index) const { return m_doc.states[std::size_t(index)]; }

    // Reads text in the language of the voice that speaks it.
    void readBlock(const QString& block, const std::vector<int>& charState,
                   const std::vector<int>& charSource, const std::vector<ReadingSpan>& spans,
                   const SpTokenPtr& blockVoice)
    {
        // A voice set by the markup wins over the voice of the call.
        const SpTokenPtr& speaking = blockVoice ? blockVoice : m_voice;
        // The language comes from the first id of the voice, the phone language from the first id
        // that has a phone set, so the two can differ. A lexicon is handed on only when its phone
        // set matches the reader.
        const Language language = languageOf(languageIdOf(speaking));
        const int phoneLanguage = phoneLanguageOf(speaking);
        const std::vector<SpokenWord> words =
            language == Language::Japanese
                ? Japanese::read(block, spans, m_punctuation,
                                 phoneLanguage == PhoneConvert::kJapanese ? m_lexicon : nullptr, m_aozora)
                : PlainReader(block, language == Language::English,
                              phoneLanguage == PhoneConvert::kEnglishUs ? m_lexicon : nullptr)
                      .run(spans);
        // The block must not be empty: the clamps below need a last character, and both callers
        // check for this.
        const int size = int(block.size());
        for (const SpokenWord& w : words) {
            // Keeps begin on a character and end at least one past it, so both lookups in the
            // tables stay in range.
            const int begin = std::clamp(w.begin, 0, size - 1);
            const int end = std::clamp(w.end, begin + 1, size);
            // A word takes the markup state of its first character. Its source end is one past the
            // source position of its last character, as markup can make block and source positions
            // differ.
            m_builder.addWord(w.text, stateOf(charState[std::size_t(begin)]), charSource[std::size_t(begin)],
                              charSource[std::size_t(end - 1)] + 1, w.attach, w.sentenceEnd,
                              language != Language::Japanese, w.phonemes);
        }
    }

    // The tag's symbols come before any lexicon: US English ones go to the
    // engine as phonemes, Japanese ones as their katakana.
    void readPronunciation(const MarkupSegment& segment)
    {
        const MarkupState& state = stateOf(segment.state);
        // 0 when the voice has no phone set; the symbols then go to toSpeakable with that id.
        const int languageId = phoneLanguageOf(state.voice ? state.voice : m_voice);
        const bool phonemes = languageId == PhoneConvert::kEnglishUs &&
                              !PhoneConvert::phoneToId(languageId, segment.text).empty();
        const QString said = phonemes ? segment.text : PhoneConvert::toSpeakable(languageId, segment.text);
        if (!said.isEmpty()) {
            // Covers the source of the whole tag, so progress reports and sentence ends count it
            // as one word.
            m_builder.addWord(said, state, segment.sourcePos, segment.sourceEnd, false, false, false,
                              phonemes);
        } else if (!segment.enclosed.isEmpty()) {
            // Symbols the voice cannot use: the enclosed text is read instead.
            std::vector<int> states(std::size_t(segment.enclosed.size()), segment.state);
            // The enclosed text has no positions of its own here, so every character points to the
            // start of the segment.
            std::vector<int> sources(std::size_t(segment.enclosed.size()), segment.sourcePos);
            readBlock(segment.enclosed, states, sources,
                      {ReadingSpan{0, int(segment.enclosed.size()), state.context, state.spell,
                                   state.partOfSpeech}},
                      state.voice);
        }
    }

    // Neighbouring text with one voice is read as one block; returns the
    // index of the first segment after it.
    std::size_t readTextRun(std::size_t i)
    {
        const std::vector<MarkupSegment>& segments = m_doc.segments;
        const SpTokenPtr blockVoice = stateOf(segments[i].state).voice;
        QString block;
        std::vector<int> charState, charSource;
        std::vector<ReadingSpan> spans;
        for (; i < segments.size() && segments[i].kind == MarkupSegment::Text &&
               stateOf(segments[i].state).voice == blockVoice;
             ++i) {
            const MarkupSegment& s = segments[i];
            const MarkupState& state = stateOf(s.state);
            const int begin = int(block.size());
            const bool same = !spans.empty() && spans.back().context == state.context &&
                              spans.back().spell == state.spell &&
                              spans.back().partOfSpeech == state.partOfSpeech &&
                              sameProsody(stateOf(charState.back()), state);
            block += s.text;
            charState.insert(charState.end(), s.text.size(), s.state);
            charSource.insert(charSource.end(), s.source.begin(), s.source.end());
            // A span ends where the reading or the prosody changes, so no word straddles a change.
            if (same)
                spans.back().end = int(block.size());
            else
                spans.push_back(
                    ReadingSpan{begin, int(block.size()), state.context, state.spell, state.partOfSpeech});
        }
        if (!block.isEmpty())
            readBlock(block, charState, charSource, spans, blockVoice);
        return i;
    }

    const MarkupDocument& m_doc;
    PieceBuilder& m_builder;
    const SpTokenPtr& m_voice;
    const bool m_punctuation;
    const LexiconSnapshot* m_lexicon;
    const bool m_aozora;
};

} // namespace

FrontEndResult TextFrontEnd::prepare(const QString& text, int flags, const SpTokenPtr& voice,
                                     MarkupState* kept, const LexiconSnapshot* lexicon)
{
    MarkupState start;
    if (kept) {
        start.volume = kept->volume;
        start.rate = kept->rate;
        start.pitch = kept->pitch;
        start.voice = kept->voice;
    }
    const MarkupDocument doc =
        (flags & SVSFIsXML) ? parseMarkup(text, start, m_resolver) : literalDocument(text, start);
    if (kept)
        *kept = (flags & SVSFPersistXML) ? doc.lasting : MarkupState();

    const bool punctuation = flags & SVSFNLPSpeakPunc;
    PieceBuilder builder(text, punctuation);
    SegmentReader(doc, builder, voice, punctuation, lexicon, flags & SVSFAozora).run();
    return builder.finish();
}

QString engineTextOf(const FrontEndResult& result)
{
    QStringList parts;
    for (const SpeechPiece& piece : result.pieces) {
        if (piece.silenceMs > 0)
            parts << QStringLiteral("[%1 ms]").arg(piece.silenceMs);
        QString said;
        if (piece.runs.empty()) {
            said = QString::fromStdString(piece.text);
        } else {
            for (const SpeechRun& run : piece.runs) {
                const QString text = QString::fromStdString(run.utf8);
                said += run.kind == SpeechRun::Phonemes ? u'/' + text.trimmed() + u'/' : text;
            }
        }
        said = said.trimmed();
        if (!said.isEmpty())
            parts << said;
    }
    return parts.join(u' ');
}
