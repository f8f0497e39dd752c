// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/core/TokenMatch.h"

#include <QStringList>

#include <algorithm>

namespace {

// Filters and ranks tokens by conditions written as text. The required and the optional text are
// each parsed into a list of conditions; a token that fails a required one is dropped, and the
// others are scored by how many optional ones they meet. The scores serve only for the final sort
// and do not reach the caller.
struct Condition {
    QString name;
    QString value;
    // Tells "Name=", which asks for an empty value, from a bare "Name", which asks for a value
    // that is not empty.
    bool hasValue = false;
};

// "Name=x;Language=409" -> conditions. A part without "=" asks only that the
// attribute is there (not empty). Inside a "Language" value, ids are hex numbers.
std::vector<Condition> parse(const QString& text)
{
    std::vector<Condition> conditions;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        Condition c;
        c.name = (eq < 0 ? part : part.left(eq)).trimmed();
        if (eq >= 0) {
            c.value = part.mid(eq + 1).trimmed();
            c.hasValue = true;
        }
        if (c.name.isEmpty())
            continue;
        // "Language=411;409" means either language: the bare id joins the previous condition.
        if (eq < 0 && !conditions.empty() && conditions.back().hasValue &&
            conditions.back().name.compare(QLatin1String("Language"), Qt::CaseInsensitive) == 0) {
            // In "Language=411;409" the part 409 reads as hex, so the condition becomes "411;409".
            // In "Language=411;Vendor" the second part does not, and stays a condition of its own.
            bool isNumber = false;
            c.name.toInt(&isNumber, 16);
            if (isNumber) {
                conditions.back().value += QLatin1Char(';') + c.name;
                continue;
            }
        }
        conditions.push_back(c);
    }
    return conditions;
}

bool sameLanguage(const QString& a, const QString& b)
{
    bool okA = false, okB = false;
    const int x = a.trimmed().toInt(&okA, 16);
    const int y = b.trimmed().toInt(&okB, 16);
    // Comparing as numbers makes "0409" equal "409"; if either side is not hex, the trimmed texts
    // are compared instead.
    return okA && okB ? x == y : a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool matches(const SpObjectToken& token, const Condition& c)
{
    QString actual;
    if (Failed(token.GetAttribute(c.name, &actual)))
        return false;
    if (!c.hasValue)
        return !actual.isEmpty();
    if (c.name.compare(QLatin1String("Language"), Qt::CaseInsensitive) == 0) {
        const QStringList have = actual.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QStringList want = c.value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // One common id is enough. A bare "Language=" leaves no wanted ids, so it matches no
        // token.
        return std::any_of(want.begin(), want.end(), [&](const QString& w) {
            return std::any_of(have.begin(), have.end(),
                               [&](const QString& h) { return sameLanguage(w, h); });
        });
    }
    return actual.compare(c.value, Qt::CaseInsensitive) == 0;
}

} // namespace

HRESULT matchTokens(const std::vector<SpTokenPtr>& tokens, const QString& required, const QString& optional,
                    SpObjectTokens* out)
{
    if (!out)
        return E_POINTER;
    const std::vector<Condition> must = parse(required);
    const std::vector<Condition> may = parse(optional);
    std::vector<std::pair<int, SpTokenPtr>> found;
    for (const SpTokenPtr& token : tokens) {
        // Null entries are left out here because matches() takes a reference to the token.
        if (!token)
            continue;
        if (!std::all_of(must.begin(), must.end(), [&](const Condition& c) { return matches(*token, c); }))
            continue;
        const int score = int(
            std::count_if(may.begin(), may.end(), [&](const Condition& c) { return matches(*token, c); }));
        found.emplace_back(score, token);
    }
    // The sort must be stable to keep the incoming order among equals: scores 1, 2, 1 give the
    // second token, then the first, then the third.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<SpTokenPtr> result;
    for (auto& f : found)
        result.push_back(std::move(f.second));
    *out = SpObjectTokens(std::move(result));
    return S_OK;
}
