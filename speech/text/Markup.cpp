// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/Markup.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace {

// The values index kTagNames and m_openCount, so the names must stand in the same order. TagCount
// doubles as the answer of tagOf for a name that is not in the table.
enum Tag { Volume, Rate, Pitch, Emph, Spell, Silence, Pron, PartOfSp, Context, Voice, TagCount };
constexpr const char* kTagNames[TagCount] = {"volume",  "rate", "pitch",    "emph",    "spell",
                                             "silence", "pron", "partofsp", "context", "voice"};

struct Attribute {
    QString name;
    QString value;
};

// Filled by readTag and used up by apply. Nothing reaches the document until the whole tag has
// been read, so a tag that breaks off halfway can still be read as text.
struct ParsedTag {
    QString name;
    bool closing = false;
    bool empty = false;
    std::vector<Attribute> attributes;
    qsizetype end = 0; // one past the '>'
};

// Only ASCII names: "<注意>" in a Japanese text stays text.
bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'.';
}
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The bounds test is in here so that the scanning loops in parseNumber can call it at the end of
// the value. Digits of other scripts must not pass, because the callers subtract '0' from what
// does.
bool isAsciiDigit(const QString& text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

// An attribute value's number: digits with an optional fraction and
// exponent ("70", "2.5e3", "1e308"), cut toward zero to a whole number that
// saturates at a billion either way, so that every bound clamps it; false
// when the value does not start with a number. Exact integer arithmetic:
// only the digits that can reach the whole part are kept.
bool parseNumber(const QString& value, long long* out)
{
    constexpr long long kLimit = 1000000000LL;
    // Eighteen digits are more than enough: a number with over ten digits before the point
    // saturates, and the rest use at most the first ten.
    constexpr std::size_t kKeptDigits = 18;
    qsizetype i = 0;
    while (i < value.size() && isBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+'))
        negative = value[i++] == u'-';
    if (!isAsciiDigit(value, i))
        return false;
    // The number is digits × 10^shift; leading zeros are not kept.
    std::string digits;
    long long shift = 0;
    // Digits beyond the kept ones still count through shift: twenty nonzero digits leave 18 in the
    // string and shift at 2, so the length of the whole part stays 20.
    for (; isAsciiDigit(value, i); ++i) {
        if (digits.size() == kKeptDigits)
            ++shift;
        else if (!digits.empty() || value[i] != u'0')
            digits += char(value[i].unicode());
    }
    if (i < value.size() && value[i] == u'.') {
        for (++i; isAsciiDigit(value, i); ++i) {
            // Fraction digits after the kept ones lie below them in value, so they are dropped
            // without touching shift.
            if (digits.size() == kKeptDigits)
                continue;
            if (!digits.empty() || value[i] != u'0')
                digits += char(value[i].unicode());
            // Runs for zeros that are not kept, too. "0.05e3" gives digits "5" and shift -2, the
            // exponent makes that 1, and the result is 5 followed by one zero, 50.
            --shift;
        }
    }
    if (i < value.size() && (value[i] == u'e' || value[i] == u'E')) {
        // An "e" with no digits after it leaves the exponent at 0, so "5e" reads as 5. Whatever
        // follows the number is ignored: "70%" reads as 70.
        qsizetype j = i + 1;
        bool negativeExponent = false;
        if (j < value.size() && (value[j] == u'-' || value[j] == u'+'))
            negativeExponent = value[j++] == u'-';
        long long exponent = 0;
        // The cap is applied at each digit, so a long exponent can't overflow; it is still far
        // larger than needed to saturate the value or bring it to zero.
        for (; isAsciiDigit(value, j); ++j)
            exponent = std::min(exponent * 10 + (value[j].unicode() - u'0'), kLimit);
        shift += negativeExponent ? -exponent : exponent;
    }
    // How many digits stand before the decimal point once the exponent is applied. "2.5e3" has
    // digits "25" and shift 2, so 4, and the loop below pads to 2500. "0.7" gives 0 and "0.07"
    // gives -1; the loop then does not run and the value is 0. With no digits kept the number is
    // zero whatever its exponent.
    const long long wholeDigits = digits.empty() ? 0 : static_cast<long long>(digits.size()) + shift;
    long long v = 0;
    // The first kept digit is not zero, so eleven digits or more are surely above the limit. Ten
    // digits fit in v and are cut by the min afterwards.
    if (wholeDigits > 10) {
        v = kLimit;
    } else {
        for (long long k = 0; k < wholeDigits; ++k)
            v = v * 10 + (k < static_cast<long long>(digits.size()) ? digits[std::size_t(k)] - '0' : 0);
        v = std::min(v, kLimit);
    }
    *out = negative ? -v : v;
    return true;
}

// Compares before narrowing to int, so the bounds apply to the full value.
int clampedNumber(long long v, int low, int high)
{
    return int(std::clamp<long long>(v, low, high));
}

} // namespace

// Blanks around the id and its case don't matter. An id that is not in the table gives Plain, so a
// context tag with such an id switches off an outer context for the text it encloses.
ReadingContext readingContextFromId(const QString& id)
{
    static const std::pair<const char*, ReadingContext> kIds[] = {
        {"number_cardinal", ReadingContext::Cardinal},
        {"number_digit", ReadingContext::Digit},
        {"number_fraction", ReadingContext::Fraction},
        {"number_decimal", ReadingContext::Decimal},
        {"date_mdy", ReadingContext::DateMdy},
        {"date_dmy", ReadingContext::DateDmy},
        {"date_ymd", ReadingContext::DateYmd},
        {"date_ym", ReadingContext::DateYm},
        {"date_my", ReadingContext::DateMy},
        {"date_dm", ReadingContext::DateDm},
        {"date_md", ReadingContext::DateMd},
        {"date_year", ReadingContext::DateYear},
        {"time", ReadingContext::Time},
        {"phone_number", ReadingContext::Phone},
        {"currency", ReadingContext::Currency},
        {"web_url", ReadingContext::Url},
        {"e-mail_address", ReadingContext::Email},
        {"address", ReadingContext::Address},
    };
    const QString trimmed = id.trimmed();
    for (const auto& [name, context] : kIds) {
        if (trimmed.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return context;
    }
    return ReadingContext::Plain;
}

namespace {

// Reads one text in one pass and is used once, since run() moves the document out. m_state is what
// the tags in force say at the current position; m_stack remembers what each open container has to
// put back.
class Parser {
public:
    Parser(const QString& text, const MarkupState& start, const VoiceResolver& resolve)
        : m_text(text), m_resolve(resolve), m_state(start)
    {
    }

    MarkupDocument run()
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = m_text[i];
            if (c == u'<') {
                // An unchanged position means the "<" is plain text. Just that character is taken
                // then, and what follows it is read afresh, so a real tag after a stray "<" is
                // still found.
                const qsizetype next = markupAt(i);
                if (next > i) {
                    i = next;
                    continue;
                }
                addChar(c, i);
                ++i;
            } else if (c == u'&') {
                // Moves on by at least one character even when there is no entity, so the loop
                // ends.
                i = entityAt(i, true);
            } else {
                addChar(c, i);
                ++i;
            }
        }
        // Containers left open end with the text.
        while (!m_stack.empty())
            popTop();
        // With the containers closed, m_state differs from the start only by what empty tags
        // changed. Those can set just volume, rate, pitch and voice, so these four are carried
        // over and the other fields take their defaults.
        m_doc.lasting = MarkupState();
        m_doc.lasting.volume = m_state.volume;
        m_doc.lasting.rate = m_state.rate;
        m_doc.lasting.pitch = m_state.pitch;
        m_doc.lasting.voice = m_state.voice;
        // A text with no segments still gets one state, so states is not empty in any result.
        if (m_doc.states.empty())
            m_doc.states.push_back(m_state);
        return std::move(m_doc);
    }

private:
    // One container whose end tag has not been met. saved is the whole state from before the tag,
    // of which popTop puts back only the field that this kind of tag sets.
    struct Open {
        Tag tag;
        MarkupState saved;
        bool hidesText = false;
        int previousHidingSegment = -1;
    };

    // Adds a state only when something is about to use it, so tags with no text between them leave
    // no entries. The comparison is with the last state alone: "a<emph>b</emph>c" yields three
    // states, the first and third equal. Segments keep the index, which stays valid as the vector
    // grows.
    int stateIndex()
    {
        if (m_dirty || m_doc.states.empty()) {
            if (m_doc.states.empty() || !(m_doc.states.back() == m_state))
                m_doc.states.push_back(m_state);
            m_dirty = false;
        }
        return int(m_doc.states.size()) - 1;
    }

    void addChar(QChar c, qsizetype source)
    {
        if (m_hidden > 0) {
            // Kept with the pronunciation, to be read if the symbols are unusable.
            if (m_hidingSegment >= 0)
                m_doc.segments[std::size_t(m_hidingSegment)].enclosed += c;
            return;
        }
        const int state = stateIndex();
        // A new segment starts after a silence or pronunciation, or when the state differs. A
        // skipped tag does not split the text: "a<foo>b" is one segment "ab" with source 0 and 6.
        if (m_doc.segments.empty() || m_doc.segments.back().kind != MarkupSegment::Text ||
            m_doc.segments.back().state != state) {
            MarkupSegment s;
            s.state = state;
            s.sourcePos = int(source);
            m_doc.segments.push_back(std::move(s));
        }
        MarkupSegment& s = m_doc.segments.back();
        s.text += c;
        // Must grow in step with text, one entry for each QChar, since positions in the text are
        // mapped back to the input through it.
        s.source.push_back(int(source));
        s.sourceEnd = int(source) + 1;
    }

    // Decodes "&amp;" and the like at i; anything else is a literal "&".
    // Returns where reading goes on.
    qsizetype entityAt(qsizetype i, bool toText, QString* into = nullptr)
    {
        const qsizetype n = m_text.size();
        qsizetype semi = -1;
        // The search for ";" covers eleven characters, which keeps the cost of each "&" fixed.
        // Without it, a text full of "&" would be scanned to its end again and again.
        for (qsizetype j = i + 1; j < n && j < i + 12; ++j) {
            if (m_text[j] == u';') {
                semi = j;
                break;
            }
        }
        char32_t code = 0;
        // Requires at least one character between the signs, so "&;" stays text. The names are
        // compared with case: "&LT;" is not decoded.
        if (semi > i + 1) {
            const QStringView name = QStringView(m_text).mid(i + 1, semi - i - 1);
            if (name == u"lt")
                code = '<';
            else if (name == u"gt")
                code = '>';
            else if (name == u"amp")
                code = '&';
            else if (name == u"quot")
                code = '"';
            else if (name == u"apos")
                code = '\'';
            else if (name.startsWith(u'#')) {
                // ok stays false for an empty, malformed or too large number, and the reference is
                // then kept as text like an unknown name.
                bool ok = false;
                const uint v = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                                   ? name.mid(2).toUInt(&ok, 16)
                                   : name.mid(1).toUInt(&ok, 10);
                // Control characters and lone surrogates would reach the engines: keep them as text.
                if (ok && v >= 0x20 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF) && v != 0x7f)
                    code = v;
            }
        }
        if (code == 0) {
            if (toText)
                addChar(u'&', i);
            else if (into)
                *into += u'&';
            // Only the "&" is used up; the caller reads the characters after it in the usual way,
            // so "R&D" comes out unchanged.
            return i + 1;
        }
        const QString decoded = QString::fromUcs4(&code, 1);
        // A code point above U+FFFF becomes two QChars, and both are given the position of the
        // "&".
        for (QChar c : decoded) {
            if (toText)
                addChar(c, i);
            else if (into)
                *into += c;
        }
        return semi + 1;
    }

    // Reads the markup that starts at i; returns where the text goes on, or
    // i when the "<" is plain text.
    qsizetype markupAt(qsizetype i)
    {
        const qsizetype n = m_text.size();
        const QStringView rest = QStringView(m_text).mid(i);
        if (rest.startsWith(u"<!--")) {
            // A comment; one search for its end serves every comment before it.
            if (m_commentEnd < i + 4) {
                // The search starts behind the "<!--", so its own dashes can't serve as the end.
                // After one failed search a later one can't succeed either, as it would cover less
                // of the same text; the flag saves repeating it.
                const qsizetype found = m_commentEndSearched ? -1 : m_text.indexOf(u"-->", i + 4);
                if (found < 0) {
                    m_commentEndSearched = true;
                    return i;
                }
                m_commentEnd = found;
            }
            return m_commentEnd + 3;
        }
        // Comes after the comment test because "<!--" also begins with "<!", and a comment may
        // hold ">" and "<". Here the first ">" ends the markup, and a "<" before it makes the
        // opening plain text.
        if (rest.startsWith(u"<?") || rest.startsWith(u"<!")) {
            for (qsizetype j = i + 2; j < n; ++j) {
                if (m_text[j] == u'>')
                    return j + 1;
                if (m_text[j] == u'<')
                    return i;
            }
            return i;
        }
        ParsedTag tag;
        if (!readTag(i, &tag))
            return i;
        // The tag takes effect before reading goes on, so the characters after it get the new
        // state.
        apply(tag, i);
        return tag.end;
    }

    // Scanning stops at the next "<", so no character is read more than twice.
    bool readTag(qsizetype i, ParsedTag* tag)
    {
        const qsizetype n = m_text.size();
        qsizetype j = i + 1;
        if (j < n && m_text[j] == u'/') {
            tag->closing = true;
            ++j;
        }
        // "< b", "<3" and "</>" stop here and stay text.
        if (j >= n || !isNameStart(m_text[j]))
            return false;
        const qsizetype nameStart = j;
        while (j < n && isNameChar(m_text[j]))
            ++j;
        tag->name = m_text.mid(nameStart, j - nameStart);
        // Each turn skips blanks, then either ends the tag or reads one attribute. Reaching the
        // end of the text inside the tag makes its "<" plain text.
        for (;;) {
            while (j < n && isBlank(m_text[j]))
                ++j;
            if (j >= n)
                return false;
            const QChar c = m_text[j];
            if (c == u'>') {
                tag->end = j + 1;
                return true;
            }
            if (c == u'/' && j + 1 < n && m_text[j + 1] == u'>') {
                tag->empty = true;
                tag->end = j + 2;
                return true;
            }
            if (!isNameStart(c))
                return false;
            Attribute a;
            const qsizetype attrStart = j;
            while (j < n && isNameChar(m_text[j]))
                ++j;
            a.name = m_text.mid(attrStart, j - attrStart);
            while (j < n && isBlank(m_text[j]))
                ++j;
            // An attribute without "=" is kept with an empty value, which parseNumber then
            // refuses.
            if (j < n && m_text[j] == u'=') {
                ++j;
                while (j < n && isBlank(m_text[j]))
                    ++j;
                if (j >= n)
                    return false;
                if (m_text[j] == u'"' || m_text[j] == u'\'') {
                    const QChar quote = m_text[j++];
                    // A ">" may stand inside quotes, but a "<" or the end of the text before the
                    // closing quote turns the whole tag into text.
                    for (;;) {
                        if (j >= n || m_text[j] == u'<')
                            return false;
                        if (m_text[j] == quote)
                            break;
                        if (m_text[j] == u'&')
                            j = entityAt(j, false, &a.value);
                        else
                            a.value += m_text[j++];
                    }
                    ++j;
                } else {
                    // An unquoted value is taken as written, with no entities decoded. A "/"
                    // belongs to it unless ">" follows: "level=50/>" gives "50" and an empty tag.
                    while (j < n && !isBlank(m_text[j]) && m_text[j] != u'>' && m_text[j] != u'<' &&
                           !(m_text[j] == u'/' && j + 1 < n && m_text[j + 1] == u'>'))
                        a.value += m_text[j++];
                    if (j < n && m_text[j] == u'<')
                        return false;
                }
            }
            tag->attributes.push_back(std::move(a));
        }
    }

    // The first attribute of the name wins when it is repeated. The pointer leads into the tag and
    // is valid as long as the tag is.
    static const QString* attribute(const ParsedTag& tag, const char* name)
    {
        for (const Attribute& a : tag.attributes) {
            if (a.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return &a.value;
        }
        return nullptr;
    }

    static int tagOf(const QString& name)
    {
        int tag = 0;
        while (tag < TagCount && name.compare(QLatin1String(kTagNames[tag]), Qt::CaseInsensitive) != 0)
            ++tag;
        return tag;
    }

    // The order matters: an end tag is dealt with first, then the old state is saved, then the tag
    // changes m_state, and last a container goes on the stack. Saving after the change would leave
    // popTop nothing to return to.
    void apply(const ParsedTag& parsed, qsizetype start)
    {
        const int tag = tagOf(parsed.name);
        if (tag == TagCount)
            return; // unknown tags are skipped
        if (parsed.closing) {
            close(Tag(tag));
            return;
        }
        Open open{Tag(tag), m_state};
        bool container = !parsed.empty;
        const MarkupState before = m_state;
        switch (Tag(tag)) {
        case Volume:
            applyVolume(parsed);
            break;
        case Rate:
        case Pitch:
            applyRateOrPitch(Tag(tag), parsed);
            break;
        // Emphasis, like spell, part of speech and context, is set by containers alone. An empty
        // tag is not put on the stack, so nothing would end its effect.
        case Emph:
            if (container)
                m_state.emphasis = true;
            break;
        case Spell:
            if (container)
                m_state.spell = true;
            break;
        // Not put on the stack even when written as a start tag. The text after it is read
        // normally, and a "</silence>" finds no open tag and is ignored.
        case Silence:
            applySilence(parsed, start);
            container = false;
            break;
        case Pron:
            applyPron(parsed, start, container, &open);
            break;
        case PartOfSp:
            if (container)
                applyPartOfSpeech(parsed);
            break;
        case Context:
            if (const QString* id = attribute(parsed, "id"); id && container)
                m_state.context = readingContextFromId(*id);
            break;
        case Voice:
            applyVoice(parsed);
            break;
        case TagCount:
            break;
        }
        if (!(m_state == before))
            m_dirty = true;
        // A container is pushed even when its attributes changed nothing, so that its end tag
        // closes it and not an outer one of the same kind. The count and the stack must change
        // together, as close() relies on it.
        if (container) {
            if (open.hidesText)
                ++m_hidden;
            ++m_openCount[std::size_t(tag)];
            m_stack.push_back(std::move(open));
        }
    }

    // The level replaces the one in force and is not a share of it. A missing or unreadable level
    // leaves the volume alone; 150 becomes 100.
    void applyVolume(const ParsedTag& parsed)
    {
        long long v = 0;
        if (const QString* level = attribute(parsed, "level"); level && parseNumber(*level, &v))
            m_state.volume = clampedNumber(v, 0, 100);
    }

    void applyRateOrPitch(Tag tag, const ParsedTag& parsed)
    {
        int& field = tag == Rate ? m_state.rate : m_state.pitch;
        // Attributes work in the order written, each on the result of the one before: absspeed 2
        // then speed 3 gives 5, the other way round gives 2. The clamp applies at each step, so
        // rate 8 with speed 5 is 10.
        for (const Attribute& a : parsed.attributes) {
            const bool absolute = a.name.compare(QLatin1String(tag == Rate ? "absspeed" : "absmiddle"),
                                                 Qt::CaseInsensitive) == 0;
            const bool relative =
                a.name.compare(QLatin1String(tag == Rate ? "speed" : "middle"), Qt::CaseInsensitive) == 0;
            long long v = 0;
            if ((absolute || relative) && parseNumber(a.value, &v))
                field = clampedNumber(absolute ? v : field + v, -10, 10);
        }
    }

    // A missing, unreadable, zero or negative length adds no segment.
    void applySilence(const ParsedTag& parsed, qsizetype start)
    {
        long long v = 0;
        const QString* msec = attribute(parsed, "msec");
        if (!msec || !parseNumber(*msec, &v) || v <= 0)
            return;
        MarkupSegment s;
        s.kind = MarkupSegment::Silence;
        // A minute at most: a hostile value must not fill the disk with silence.
        s.silenceMs = clampedNumber(v, 0, 60000);
        s.sourcePos = int(start);
        s.sourceEnd = int(parsed.end);
        s.state = stateIndex();
        m_doc.segments.push_back(std::move(s));
    }

    // Without usable symbols the container hides nothing and its text is read as usual.
    void applyPron(const ParsedTag& parsed, qsizetype start, bool container, Open* open)
    {
        const QString* sym = attribute(parsed, "sym");
        if (!sym || sym->trimmed().isEmpty())
            return;
        // The pronunciation replaces the text it encloses.
        open->hidesText = container;
        // Must be saved before m_hidingSegment is changed below, as popTop puts this value back.
        open->previousHidingSegment = m_hidingSegment;
        // Inside another hiding pron no segment is made, and the text goes on being collected by
        // the outer one. apply() raises m_hidden after this call, so the test sees the outer
        // containers only.
        if (m_hidden > 0)
            return;
        MarkupSegment s;
        s.kind = MarkupSegment::Pronunciation;
        s.text = sym->trimmed();
        s.sourcePos = int(start);
        s.sourceEnd = int(parsed.end);
        s.state = stateIndex();
        m_doc.segments.push_back(std::move(s));
        // An empty pron encloses nothing, so its symbols stand alone and the text after it is
        // read.
        if (container)
            m_hidingSegment = int(m_doc.segments.size()) - 1;
    }

    void applyPartOfSpeech(const ParsedTag& parsed)
    {
        static const std::pair<const char*, int> kParts[] = {{"noun", 0x1000},         {"verb", 0x2000},
                                                             {"modifier", 0x3000},     {"function", 0x4000},
                                                             {"interjection", 0x5000}, {"unknown", 0}};
        const QString* part = attribute(parsed, "part");
        if (!part)
            return;
        // The values are those of SpeechPartOfSpeech. A name not listed keeps the part of speech
        // in force, while "unknown" sets it to 0.
        for (const auto& [name, value] : kParts) {
            if (part->trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                m_state.partOfSpeech = value;
        }
    }

    void applyVoice(const ParsedTag& parsed)
    {
        const QString* required = attribute(parsed, "required");
        const QString* optional = attribute(parsed, "optional");
        // An empty std::function would throw when called, so it is tested first.
        if ((!required && !optional) || !m_resolve)
            return;
        // An attribute that is absent is passed as an empty string. A null token leaves the voice
        // as it was.
        if (SpTokenPtr token = m_resolve(required ? *required : QString(), optional ? *optional : QString()))
            m_state.voice = token;
    }

    // Containers opened inside the one being closed end with it: in
    // "<emph><spell>a</emph>b</spell>" the "</emph>" ends both, and the "</spell>" is then
    // ignored. A count above zero guarantees that the loop meets its tag before the stack runs
    // out.
    void close(Tag tag)
    {
        // Counting open tags keeps a stray end tag from searching a deep stack.
        if (m_openCount[std::size_t(tag)] == 0)
            return;
        for (;;) {
            const Tag top = m_stack.back().tag;
            popTop();
            if (top == tag)
                return;
        }
    }

    // Ends the innermost container: what it changed returns to what it was.
    void popTop()
    {
        Open open = std::move(m_stack.back());
        m_stack.pop_back();
        --m_openCount[std::size_t(open.tag)];
        if (open.hidesText) {
            --m_hidden;
            m_hidingSegment = open.previousHidingSegment;
        }
        const MarkupState before = m_state;
        // Only the field of this tag goes back. In "<rate absspeed='3'><volume
        // level='50'/>a</rate>b" the volume of 50 lasts past "</rate>"; restoring all of saved
        // would lose it.
        switch (open.tag) {
        case Volume:
            m_state.volume = open.saved.volume;
            break;
        case Rate:
            m_state.rate = open.saved.rate;
            break;
        case Pitch:
            m_state.pitch = open.saved.pitch;
            break;
        case Emph:
            m_state.emphasis = open.saved.emphasis;
            break;
        case Spell:
            m_state.spell = open.saved.spell;
            break;
        case PartOfSp:
            m_state.partOfSpeech = open.saved.partOfSpeech;
            break;
        case Context:
            m_state.context = open.saved.context;
            break;
        case Voice:
            m_state.voice = open.saved.voice;
            break;
        // Pron changes no field of the state; its hiding was undone above.
        case Silence:
        case Pron:
        case TagCount:
            break;
        }
        if (!(m_state == before))
            m_dirty = true;
    }

    // Both references must outlive the parser. parseMarkup ensures this by using the parser within
    // a single expression.
    const QString& m_text;
    const VoiceResolver& m_resolve;
    MarkupState m_state;
    MarkupDocument m_doc;
    std::vector<Open> m_stack;
    // How many containers of each kind are on m_stack.
    std::array<int, TagCount> m_openCount{};
    // A count, not a flag, because pron containers can be nested and the text stays hidden until
    // the outermost ends.
    int m_hidden = 0;
    // The pronunciation segment that collects hidden text, or -1. It is an index because a silence
    // inside the pron can add a segment and move the others in memory.
    int m_hidingSegment = -1;
    bool m_dirty = true;
    qsizetype m_commentEnd = -1;
    bool m_commentEndSearched = false;
};

} // namespace

MarkupDocument parseMarkup(const QString& text, const MarkupState& start, const VoiceResolver& resolveVoice)
{
    return Parser(text, start, resolveVoice).run();
}

// Gives the same shape of result as parseMarkup, so callers can treat both alike. The one state is
// all of start, while lasting takes just the four fields that outlive a text.
MarkupDocument literalDocument(const QString& text, const MarkupState& start)
{
    MarkupDocument doc;
    doc.states.push_back(start);
    doc.lasting = MarkupState();
    doc.lasting.volume = start.volume;
    doc.lasting.rate = start.rate;
    doc.lasting.pitch = start.pitch;
    doc.lasting.voice = start.voice;
    // An empty text gives a document with one state and no segments.
    if (!text.isEmpty()) {
        MarkupSegment s;
        s.text = text;
        s.source.resize(std::size_t(text.size()));
        // Nothing is removed or decoded, so each character maps to its own position: "<b>" gives
        // the source 0, 1, 2.
        for (std::size_t i = 0; i < s.source.size(); ++i)
            s.source[i] = int(i);
        s.sourceEnd = int(text.size());
        doc.segments.push_back(std::move(s));
    }
    return doc;
}
