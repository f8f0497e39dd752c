// SPDX-License-Identifier: GPL-3.0-or-later
#include "speechd/Ssml.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace {

// Turns SSML into parts of Orvel markup, cut at the index marks, or into plain text without tags.
// A Converter goes from one tag to the next: parseTag() splits the tag, attribute() reads its
// values, and the helpers turn those into numbers on Orvel's scales. Containers change a ReadState
// and put it on a stack, so that their end brings the earlier state back. Tags are written when
// text or a break needs them and closed before a part ends, so a part can be spoken by itself. A
// Tag holds views into the SSML, which must outlive it.
struct Tag {
    QStringView name; // as written, without the slash
    bool closing = false;
    bool empty = false;
    QStringView attributes;
};

QString decodeEntities(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand comes last, so that text is decoded once: "&amp;lt;" ends as "&lt;" and not as
    // a bracket.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// The colon belongs to a name, so "xml:lang" is read whole and is not taken for "lang".
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == ':' || u == '-';
}

// The value of the first name="value" or name='value' pair with that name;
// text that is no such pair is passed over.
QString attribute(QStringView attributes, const char* name)
{
    const qsizetype n = attributes.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isNameChar(attributes[i])) {
            ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < n && isNameChar(attributes[i]))
            ++i;
        const QStringView found = attributes.mid(nameStart, i - nameStart);
        qsizetype j = i;
        while (j < n && isSpace(attributes[j]))
            ++j;
        // Here and at the two checks below, i already stands behind the name, so the search goes
        // on from there and cannot loop.
        if (j >= n || attributes[j] != u'=')
            continue;
        ++j;
        while (j < n && isSpace(attributes[j]))
            ++j;
        if (j >= n || (attributes[j] != u'"' && attributes[j] != u'\''))
            continue;
        const QChar quote = attributes[j];
        const qsizetype valueStart = j + 1;
        qsizetype end = valueStart;
        while (end < n && attributes[end] != quote)
            ++end;
        if (end >= n)
            continue;
        // Names match in any case; the value keeps its case and has its entities decoded.
        if (found.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return decodeEntities(attributes.mid(valueStart, end - valueStart).toString());
        // Past the closing quote, so that words inside a value are not read as names.
        i = end + 1;
    }
    return {};
}

// For the body "break time='1s'/" the last slash is cut off and sets empty, the name is "break"
// and the rest goes to attributes. A leading slash sets closing.
Tag parseTag(QStringView body)
{
    Tag tag;
    QStringView text = body.trimmed();
    if (text.startsWith(u'/')) {
        tag.closing = true;
        text = text.mid(1);
    }
    if (text.endsWith(u'/')) {
        tag.empty = true;
        text.chop(1);
    }
    qsizetype space = 0;
    while (space < text.size() && !isSpace(text[space]))
        ++space;
    tag.name = text.left(space);
    tag.attributes = text.mid(space);
    return tag;
}

bool named(const Tag& tag, const char* name)
{
    return tag.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// "500ms", "1.5s", "2" (seconds) as milliseconds; -1 when unreadable.
int durationMs(const QString& text)
{
    // There is no place for a sign, so "-1s" is unreadable; ".5s" gives 500.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([0-9]*\.?[0-9]+)\s*(ms|s)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    const double v = m.captured(1).toDouble();
    const double ms = m.captured(2) == QLatin1String("ms") ? v : v * 1000.0;
    // At most a minute: "90s" gives 60000. The limit also keeps the conversion to int in range.
    return int(std::clamp(ms, 0.0, 60000.0));
}

int breakMs(const Tag& tag)
{
    const int timed = durationMs(attribute(tag.attributes, "time"));
    // A readable time wins over strength, even a time of 0.
    if (timed >= 0)
        return timed;
    static const std::pair<const char*, int> kStrengths[] = {
        {"none", 0}, {"x-weak", 100}, {"weak", 200}, {"medium", 400}, {"strong", 700}, {"x-strong", 1200}};
    const QString strength = attribute(tag.attributes, "strength");
    for (const auto& [name, ms] : kStrengths) {
        if (strength == QLatin1String(name))
            return ms;
    }
    // No strength, or one not in the table, is the same as "medium".
    return 400;
}

// An SSML rate, pitch or volume value on Orvel's -10..10 scale (volume: 0..100).
int scaled(const QString& value, bool volume)
{
    static const std::pair<const char*, int> kWords[] = {
        {"x-slow", -6}, {"slow", -3}, {"medium", 0}, {"fast", 3},   {"x-fast", 6},
        {"x-low", -6},  {"low", -3},  {"high", 3},   {"x-high", 6}, {"silent", -10},
        {"x-soft", -6}, {"soft", -3}, {"loud", 3},   {"x-loud", 6}, {"default", 0}};
    const QString v = value.trimmed().toLower();
    // A value that is neither a known word nor a percentage stays at 0: no change of rate or
    // pitch, and full volume.
    int step = 0;
    bool known = false;
    for (const auto& [name, s] : kWords) {
        if (v == QLatin1String(name)) {
            step = s;
            known = true;
        }
    }
    if (!known && v.endsWith(QLatin1Char('%'))) {
        // A percentage of the normal: 200% is about three steps faster or higher.
        const double percent = v.chopped(1).toDouble();
        const bool relative = v.startsWith(QLatin1Char('+')) || v.startsWith(QLatin1Char('-'));
        // "+50%" gives 1.5, for rate and pitch 1.75 steps, rounded to 2. The floor of 0.05 keeps
        // zero and negative values away from the logarithm: "0%" comes to -13 and is cut to -10
        // below.
        const double factor = std::max(0.05, (relative ? 100.0 + percent : percent) / 100.0);
        step = int(std::lround(std::log2(factor) * (volume ? 5.0 : 3.0)));
    }
    // Steps of 15 down from full: "soft" is 55 and "silent" 0, while "loud" is cut back to 100.
    if (volume)
        return std::clamp(100 + step * 15, 0, 100);
    return std::clamp(step, -10, 10);
}

// How the text at one point is to be read, as Orvel's tags would leave it.
struct ReadState {
    int rate = 0;  // -10..10, added up tag by tag as Orvel's rate tag does
    int pitch = 0; // -10..10
    int volume = 100;
    bool emphasis = false;
    bool spell = false;
    QString context; // a context tag's id, one of a few; empty: plain reading

    bool operator==(const ReadState&) const = default;
};

// say-as: spelling, or a reading context.
void applySayAs(const Tag& tag, ReadState* state)
{
    const QString as = attribute(tag.attributes, "interpret-as").toLower();
    if (as == QLatin1String("characters") || as == QLatin1String("spell-out") ||
        as == QLatin1String("letters")) {
        state->spell = true;
        // Leaves a context set by an outer say-as in force beside the spelling.
        return;
    }
    static const std::pair<const char*, const char*> kContexts[] = {{"cardinal", "number_cardinal"},
                                                                    {"number", "number_cardinal"},
                                                                    {"digits", "number_digit"},
                                                                    {"fraction", "number_fraction"},
                                                                    {"time", "time"},
                                                                    {"telephone", "phone_number"},
                                                                    {"currency", "currency"},
                                                                    {"address", "address"}};
    for (const auto& [name, id] : kContexts) {
        if (as == QLatin1String(name)) {
            state->context = QLatin1String(id);
            return;
        }
    }
    if (as == QLatin1String("date")) {
        // Orvel reads these orders; any other is read as plain text.
        static const char* const kOrders[] = {"mdy", "dmy", "ymd", "ym", "my", "dm", "md", "year"};
        const QString format = attribute(tag.attributes, "format").toLower();
        // Cleared first, so that a format not in the list leaves no context, not even the outer
        // one.
        state->context.clear();
        for (const char* order : kOrders) {
            // Without a format the first pass matches and gives "date_ymd".
            if (format.isEmpty() || format == QLatin1String(order)) {
                state->context = QStringLiteral("date_") + QLatin1String(format.isEmpty() ? "ymd" : order);
                break;
            }
        }
        return;
    }
    // An unknown interpret-as ends an outer context too: the text inside is read plainly.
    state->context.clear();
}

// Rate and pitch add to what the outer tags set, volume replaces it: "x-slow" inside "fast" gives
// 3 - 6 = -3. An attribute that is missing or empty changes nothing.
void applyProsody(const Tag& tag, ReadState* state)
{
    if (const QString r = attribute(tag.attributes, "rate"); !r.isEmpty())
        state->rate = std::clamp(state->rate + scaled(r, false), -10, 10);
    if (const QString p = attribute(tag.attributes, "pitch"); !p.isEmpty())
        state->pitch = std::clamp(state->pitch + scaled(p, false), -10, 10);
    if (const QString v = attribute(tag.attributes, "volume"); !v.isEmpty())
        state->volume = scaled(v, true);
}

// Walks the SSML once. The text is written with the few Orvel tags that give
// its reading state, opened where that state changes: a part begins with the
// state in force however deep the SSML nests, so each part costs its own length.
class Converter {
public:
    std::vector<SsmlPart> run(const QString& ssml)
    {
        const qsizetype n = ssml.size();
        qsizetype i = 0;
        while (i < n) {
            const qsizetype lt = ssml.indexOf(QLatin1Char('<'), i);
            const qsizetype gt = lt < 0 ? -1 : ssml.indexOf(QLatin1Char('>'), lt);
            // A bracket that is never closed starts no tag; it and the rest are kept as text.
            if (lt < 0 || gt < 0) {
                addText(QStringView(ssml).mid(i));
                break;
            }
            addText(QStringView(ssml).mid(i, lt - i));
            const QStringView body = QStringView(ssml).mid(lt + 1, gt - lt - 1);
            if (!body.startsWith(u'?') && !body.startsWith(u'!'))
                apply(parseTag(body));
            i = gt + 1;
        }
        closeWritten();
        // Added even when empty, so there is always a last part, and it has no mark.
        m_parts.push_back({m_current, QString()});
        // Moving the parts out leaves the converter used up; ssmlToParts() makes a new one for
        // each call.
        return std::move(m_parts);
    }

private:
    struct Open {
        QString name; // lower case
        // The state before the container took effect, which close() puts back.
        ReadState saved;
    };

    // Text keeps its entities; a stray '>' cannot open a tag, so it stays.
    void addText(QStringView text)
    {
        // No text, no tags: a container with nothing in it leaves no trace in the markup.
        if (text.isEmpty())
            return;
        writeState();
        m_current += text;
    }

    void apply(const Tag& tag)
    {
        if (named(tag, "mark")) {
            if (tag.closing)
                return;
            // The part must close what it opened. m_state is untouched, so the next text opens the
            // same tags again in the new part.
            closeWritten();
            m_parts.push_back({m_current, attribute(tag.attributes, "name")});
            m_current.clear();
        } else if (named(tag, "break")) {
            if (tag.closing)
                return;
            // A break is written inside the tags in force, like text.
            writeState();
            m_current += QStringLiteral("<silence msec=\"%1\"/>").arg(breakMs(tag));
        } else if (tag.closing) {
            close(tag.name.toString().toLower());
        } else if (!tag.empty) {
            const QString name = tag.name.toString().toLower();
            // Unknown containers are pushed too, so that their end tags find their match. The
            // state is saved before the tag changes it.
            m_stack.push_back({name, m_state});
            ++m_openCount[name];
            if (name == QLatin1String("prosody"))
                applyProsody(tag, &m_state);
            else if (name == QLatin1String("say-as"))
                applySayAs(tag, &m_state);
            else if (name == QLatin1String("emphasis"))
                m_state.emphasis = true;
        }
    }

    // Ends the innermost container of that name and those opened inside it.
    void close(const QString& name)
    {
        const auto count = m_openCount.find(name);
        // A count above 0 means the name is on the stack, so the loop below finds it before the
        // stack runs empty.
        if (count == m_openCount.end() || count->second == 0)
            return;
        for (;;) {
            Open top = std::move(m_stack.back());
            m_stack.pop_back();
            --m_openCount[top.name];
            // Containers left open inside are undone on the way, ending with the state from before
            // the named one.
            m_state = std::move(top.saved);
            if (top.name == name)
                return;
        }
    }

    // Brings the tags written so far to the state in force.
    void writeState()
    {
        if (m_written == m_state)
            return;
        // One changed value closes and rewrites the whole set, so the tags nest properly whichever
        // value it was. Neutral values get no tag: rate 3, pitch 0 and volume 55 open just rate
        // and volume.
        closeWritten();
        const ReadState& s = m_state;
        if (s.rate != 0)
            openTag(QStringLiteral("<rate speed=\"%1\">").arg(s.rate), Rate);
        if (s.pitch != 0)
            openTag(QStringLiteral("<pitch middle=\"%1\">").arg(s.pitch), Pitch);
        if (s.volume != 100)
            openTag(QStringLiteral("<volume level=\"%1\">").arg(s.volume), Volume);
        if (s.emphasis)
            openTag(QStringLiteral("<emph>"), Emph);
        if (s.spell)
            openTag(QStringLiteral("<spell>"), Spell);
        if (!s.context.isEmpty())
            openTag(QStringLiteral("<context id=\"%1\">").arg(s.context), Context);
        m_written = m_state;
    }

    void closeWritten()
    {
        // Indexed by Written, so the order here must be that of the enum.
        static const std::array<const char*, 6> kClosings = {"</rate>", "</pitch>", "</volume>",
                                                             "</emph>", "</spell>", "</context>"};
        // Last opened, first closed.
        while (m_writtenCount > 0)
            m_current += QLatin1String(kClosings[std::size_t(m_writtenTags[std::size_t(--m_writtenCount)])]);
        // With nothing open the markup reads neutrally, so writeState() opens tags again when the
        // state is not neutral.
        m_written = ReadState();
    }

    enum Written { Rate, Pitch, Volume, Emph, Spell, Context };
    void openTag(const QString& open, Written kind)
    {
        m_current += open;
        // Six places are enough: writeState() empties the list first and then opens a kind once at
        // most.
        m_writtenTags[std::size_t(m_writtenCount++)] = kind;
    }

    std::vector<SsmlPart> m_parts;
    QString m_current;
    std::vector<Open> m_stack;
    // Counting open containers keeps a stray end tag from searching a deep stack.
    std::unordered_map<QString, int> m_openCount;
    ReadState m_state;   // what the SSML read so far says
    ReadState m_written; // what the tags open in m_current say
    std::array<Written, 6> m_writtenTags{};
    int m_writtenCount = 0;
};

} // namespace

std::vector<SsmlPart> ssmlToParts(const QString& ssml)
{
    return Converter().run(ssml);
}

QString ssmlPlainText(const QString& ssml)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = ssml;
    // Tags go before entities are decoded; the other way round, brackets written as entities would
    // be removed as if they were tags.
    text.remove(tags);
    return decodeEntities(text).trimmed();
}
