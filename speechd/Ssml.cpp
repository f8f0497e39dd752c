// SPDX-License-Identifier: GPL-3.0-or-later
#include "speechd/Ssml.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Turns SSML into Orvel markup in one pass over the string. Converter::run separates text from
// tags, parseTag takes a tag apart, and apply writes the matching Orvel tags into the part being
// built. A stack of open containers ties this together: at a mark the open tags are closed, the
// part is stored and the tags are opened again, so a setting that spans a mark holds on both
// sides. A Converter serves one message, as its state is not reset.
struct Tag {
    QString name; // lower case, without the slash
    bool closing = false;
    bool empty = false;
    QString attributes;
};

QString decodeEntities(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" gives the text "&lt;",
    // where an earlier replacement would turn it into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Looks up one attribute by name, ignoring case, and returns its decoded value. A missing
// attribute and an empty value both come back as an empty string, so callers test isEmpty().
QString attribute(const QString& attributes, const char* name)
{
    // Group 3 holds a double-quoted value and group 4 a single-quoted one; just one of them takes
    // part in a match.
    static const QRegularExpression re(QStringLiteral(R"re(([\w:-]+)\s*=\s*("([^"]*)"|'([^']*)'))re"));
    for (auto it = re.globalMatch(attributes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return decodeEntities(m.capturedLength(3) ? m.captured(3) : m.captured(4));
    }
    return {};
}

Tag parseTag(QStringView body)
{
    Tag tag;
    QString text = body.toString().trimmed();
    if (text.startsWith(QLatin1Char('/'))) {
        tag.closing = true;
        text = text.mid(1);
    }
    // The slash goes before the name is cut out, or "break/" would not compare equal to "break".
    if (text.endsWith(QLatin1Char('/'))) {
        tag.empty = true;
        text.chop(1);
    }
    const qsizetype space = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    tag.name = (space < 0 ? text : text.left(space)).toLower();
    tag.attributes = space < 0 ? QString() : text.mid(space);
    return tag;
}

// "500ms", "1.5s", "2" (seconds) as milliseconds; -1 when unreadable.
int durationMs(const QString& text)
{
    // A sign is not accepted, so "-5s" is unreadable; ".5s" is read as 500 ms.
    static const QRegularExpression re(QStringLiteral(R"(^\s*([0-9]*\.?[0-9]+)\s*(ms|s)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    const double v = m.captured(1).toDouble();
    const double ms = m.captured(2) == QLatin1String("ms") ? v : v * 1000.0;
    // One pause is held to a minute: "90s" gives 60000.
    return int(std::clamp(ms, 0.0, 60000.0));
}

int breakMs(const Tag& tag)
{
    // A readable time wins over the strength, and "0" counts as readable: the test is >= 0 because
    // -1 alone means there was none.
    const int timed = durationMs(attribute(tag.attributes, "time"));
    if (timed >= 0)
        return timed;
    static const std::pair<const char*, int> kStrengths[] = {
        {"none", 0}, {"x-weak", 100}, {"weak", 200}, {"medium", 400}, {"strong", 700}, {"x-strong", 1200}};
    const QString strength = attribute(tag.attributes, "strength");
    for (const auto& [name, ms] : kStrengths) {
        if (strength == QLatin1String(name))
            return ms;
    }
    // With neither a time nor a known strength, the pause is that of "medium".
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
    // Words and percentages both end up as a step around 0, the normal. A value that is neither
    // leaves the step at 0.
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
        // Both forms become a factor: "50%" and "-50%" are each 0.5. The floor of 0.05 keeps the
        // logarithm finite for "0%" or "-100%".
        const double factor = std::max(0.05, (relative ? 100.0 + percent : percent) / 100.0);
        // Doubling or halving is 3 steps for rate and pitch but 5 for volume, so "50%" gives -3 or
        // -5.
        step = int(std::lround(std::log2(factor) * (volume ? 5.0 : 3.0)));
    }
    // Volume takes 15 points off 100 for each step down: "soft" is 100 - 45 = 55, and "50%" is 100
    // - 75 = 25. Steps above 0 are cut to 100, so "loud" sounds like "medium".
    if (volume)
        return std::clamp(100 + step * 15, 0, 100);
    return std::clamp(step, -10, 10);
}

// Each path returns exactly one opening tag, so a say-as container has one tag to close whatever
// its interpret-as says.
QString contextOf(const Tag& tag)
{
    const QString as = attribute(tag.attributes, "interpret-as").toLower();
    if (as == QLatin1String("characters") || as == QLatin1String("spell-out") ||
        as == QLatin1String("letters"))
        return QStringLiteral("<spell>");
    static const std::pair<const char*, const char*> kContexts[] = {{"cardinal", "number_cardinal"},
                                                                    {"number", "number_cardinal"},
                                                                    {"digits", "number_digit"},
                                                                    {"fraction", "number_fraction"},
                                                                    {"time", "time"},
                                                                    {"telephone", "phone_number"},
                                                                    {"currency", "currency"},
                                                                    {"address", "address"}};
    for (const auto& [name, id] : kContexts) {
        if (as == QLatin1String(name))
            return QStringLiteral("<context id=\"%1\">").arg(QLatin1String(id));
    }
    if (as == QLatin1String("date")) {
        const QString format = attribute(tag.attributes, "format").toLower();
        // The format becomes the end of the context id: "mdy" gives "date_mdy". Without a format
        // the order is year, month, day.
        const QString id = format.isEmpty() ? QStringLiteral("date_ymd") : QStringLiteral("date_") + format;
        return QStringLiteral("<context id=\"%1\">").arg(id);
    }
    return QStringLiteral("<context id=\"\">");
}

// The Orvel tags an SSML container opens, in order.
QStringList openTagsFor(const Tag& tag)
{
    QStringList open;
    if (tag.name == QLatin1String("prosody")) {
        if (const QString r = attribute(tag.attributes, "rate"); !r.isEmpty())
            open << QStringLiteral("<rate speed=\"%1\">").arg(scaled(r, false));
        if (const QString p = attribute(tag.attributes, "pitch"); !p.isEmpty())
            open << QStringLiteral("<pitch middle=\"%1\">").arg(scaled(p, false));
        if (const QString v = attribute(tag.attributes, "volume"); !v.isEmpty())
            open << QStringLiteral("<volume level=\"%1\">").arg(scaled(v, true));
    } else if (tag.name == QLatin1String("say-as")) {
        open << contextOf(tag);
    } else if (tag.name == QLatin1String("emphasis")) {
        open << QStringLiteral("<emph>");
    }
    // An element with no counterpart gives an empty list, which apply still keeps on its stack.
    return open;
}

QString closingOf(const QString& open)
{
    // The name ends at the first blank or at the bracket: a rate tag with its speed attribute
    // closes as "/rate", and emph, which has no attribute, as "/emph".
    const qsizetype end = open.indexOf(QRegularExpression(QStringLiteral("[\\s>]")));
    return QStringLiteral("</") + open.mid(1, end - 1) + QLatin1Char('>');
}

class Converter {
public:
    std::vector<SsmlPart> run(const QString& ssml)
    {
        qsizetype i = 0;
        while (i < ssml.size()) {
            const qsizetype lt = ssml.indexOf(QLatin1Char('<'), i);
            const qsizetype gt = lt < 0 ? -1 : ssml.indexOf(QLatin1Char('>'), lt);
            // A bracket that never closes ends the search for tags; the rest of the input is kept
            // as text, bracket included.
            if (lt < 0 || gt < 0) {
                m_current += escapedText(ssml.mid(i));
                break;
            }
            m_current += escapedText(ssml.mid(i, lt - i));
            const QStringView body = QStringView(ssml).mid(lt + 1, gt - lt - 1);
            // Declarations, comments and processing instructions are dropped, as they hold nothing
            // to speak.
            if (!body.startsWith(u'?') && !body.startsWith(u'!'))
                apply(parseTag(body));
            i = gt + 1;
        }
        closeAll();
        // The last part is added even when it is empty, so the result has at least one part, and
        // its empty mark tells that no index mark follows.
        m_parts.push_back({m_current, QString()});
        // A member is not moved out by a plain return, so without std::move the parts would be
        // copied.
        return std::move(m_parts);
    }

private:
    // Text keeps its entities; a stray '>' cannot open a tag, so it stays.
    static QString escapedText(const QString& text) { return text; }

    void apply(const Tag& tag)
    {
        if (tag.name == QLatin1String("mark")) {
            // The order matters: the closing tags must be in the part before it is stored, and the
            // text must be cleared before the tags are opened for the next one. With "a", a mark
            // and "b" inside an emphasis, both "a" and "b" get their own pair of emph tags.
            closeAll();
            m_parts.push_back({m_current, attribute(tag.attributes, "name")});
            m_current.clear();
            reopenAll();
        } else if (tag.name == QLatin1String("break")) {
            m_current += QStringLiteral("<silence msec=\"%1\"/>").arg(breakMs(tag));
        } else if (tag.closing) {
            // Closes the innermost container of that name.
            for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
                if (it->first != tag.name)
                    continue;
                // Tags are closed in the reverse of the order they were opened in: volume, pitch,
                // then rate.
                for (auto open = it->second.crbegin(); open != it->second.crend(); ++open)
                    m_current += closingOf(*open);
                // The base of a reverse iterator points one element further on, so next(it).base()
                // is the element found. Erasing invalidates the loop's iterators, hence the break
                // right after.
                m_stack.erase(std::next(it).base());
                break;
            }
        } else if (!tag.empty) {
            const QStringList open = openTagsFor(tag);
            for (const QString& t : open)
                m_current += t;
            // Stored even with no tags, so that its closing tag finds its own entry. Otherwise the
            // end of a prosody without attributes, nested in a slow one, would end the slow one
            // too early.
            m_stack.emplace_back(tag.name, open);
        }
    }

    // Writes the closing tags, innermost first, but leaves the stack alone, because reopenAll
    // needs it after a mark.
    void closeAll()
    {
        for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
            for (auto open = it->second.crbegin(); open != it->second.crend(); ++open)
                m_current += closingOf(*open);
    }
    void reopenAll()
    {
        for (const auto& [name, open] : m_stack)
            for (const QString& t : open)
                m_current += t;
    }

    std::vector<SsmlPart> m_parts;
    // The markup gathered since the last mark.
    QString m_current;
    // The open containers, outermost first, each with its SSML name and the Orvel tags it opened.
    std::vector<std::pair<QString, QStringList>> m_stack;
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
    // Tags are removed before entities are decoded, so that text written as "&lt;b&gt;" stays as
    // "<b>" and is not taken for a tag.
    text.remove(tags);
    return decodeEntities(text).trimmed();
}
