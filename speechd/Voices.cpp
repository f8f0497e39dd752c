// SPDX-License-Identifier: GPL-3.0-or-later
#include "speechd/Voices.h"

#include "speech/core/LanguageIds.h"
#include "speech/platform/VoiceCatalog.h"

#include <algorithm>
#include <map>
#include <set>

namespace SdVoices {

namespace {

// Publishes the catalog's voices under names and language tags, and picks a voice from a request
// made in those terms. A voice's first language gives its full tag, which languageOf shortens when
// the region tells nothing apart; listLines prints that form, and voicesOf accepts both forms, so
// a listed language can be asked for. The set of languages that keep their region is shared by all
// of this and worked out once, on first use.
QString fullTag(const SpTokenPtr& voice)
{
    const std::vector<int> ids = VoiceCatalog::languagesOf(voice);
    return ids.empty() ? QString() : LanguageIds::tagForId(ids.front());
}

QString baseOf(const QString& tag)
{
    return tag.section(QLatin1Char('-'), 0, 0).toLower();
}

// The languages whose voices come from more than one region keep the region.
const std::set<QString>& languagesWithRegions()
{
    static const std::set<QString> languages = [] {
        std::map<QString, std::set<QString>> regions;
        for (const SpTokenPtr& v : VoiceCatalog::voices()) {
            const QString tag = fullTag(v);
            if (!tag.isEmpty())
                regions[baseOf(tag)].insert(tag);
        }
        // Tags are counted, not voices: two en-US voices are still one region and are listed as
        // "en", while en-US with en-GB makes both keep their region.
        std::set<QString> several;
        for (const auto& [base, tags] : regions) {
            if (tags.size() > 1)
                several.insert(base);
        }
        return several;
    }();
    return languages;
}

// Brings a locale name to the lower-case form voicesOf compares with: "en_US.UTF-8" becomes
// "en-us". "NULL" becomes empty, which resolve takes as no language asked for.
QString normalizedTag(QString tag)
{
    tag = tag.trimmed().section(QLatin1Char('.'), 0, 0).replace(QLatin1Char('_'), QLatin1Char('-'));
    return tag.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : tag.toLower();
}

bool isSet(const QString& value)
{
    return !value.isEmpty() && value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0;
}

QString genderOf(const QString& voiceType)
{
    const QString t = voiceType.toLower();
    if (t.startsWith(QLatin1String("female")) || t == QLatin1String("child_female"))
        return QStringLiteral("Female");
    if (t.startsWith(QLatin1String("male")) || t == QLatin1String("child_male"))
        return QStringLiteral("Male");
    return {};
}

// The voices of a language: those of the exact tag first, else of its base.
std::vector<SpTokenPtr> voicesOf(const QString& wanted)
{
    std::vector<SpTokenPtr> exact, base;
    for (const SpTokenPtr& v : VoiceCatalog::voices()) {
        const QString tag = fullTag(v).toLower();
        if (tag.isEmpty())
            continue;
        if (tag == wanted || languageOf(v).toLower() == wanted)
            exact.push_back(v);
        else if (baseOf(tag) == baseOf(wanted))
            base.push_back(v);
    }
    return exact.empty() ? base : exact;
}

} // namespace

QString languageOf(const SpTokenPtr& voice)
{
    const QString tag = fullTag(voice);
    // "und" is the standard tag for an undetermined language.
    if (tag.isEmpty())
        return QStringLiteral("und");
    return languagesWithRegions().count(baseOf(tag)) ? tag : baseOf(tag);
}

std::string listLines()
{
    std::string out;
    for (const SpTokenPtr& v : VoiceCatalog::voices()) {
        QString name;
        v->GetDescription(0, &name);
        // A tab separates the fields of a line, so one inside a name would shift the fields after
        // it.
        name.replace(QLatin1Char('\t'), QLatin1Char(' '));
        out += "200-" + name.toStdString() + '\t' + languageOf(v).toStdString() + "\tnone\n";
    }
    return out;
}

SpTokenPtr resolve(const Request& request, const QString& text)
{
    // A name that no voice has is not an error: the search goes on with the language.
    if (isSet(request.synthesisVoice)) {
        for (const SpTokenPtr& v : VoiceCatalog::voices()) {
            QString name;
            v->GetDescription(0, &name);
            if (name.compare(request.synthesisVoice.trimmed(), Qt::CaseInsensitive) == 0)
                return v;
        }
    }
    const QString language = normalizedTag(request.language);
    if (!language.isEmpty()) {
        const std::vector<SpTokenPtr> candidates = voicesOf(language);
        const QString gender = genderOf(request.voiceType);
        // The gender is a preference only. If none was asked for or no candidate has it, the first
        // candidate is taken.
        for (const SpTokenPtr& v : candidates) {
            QString g;
            v->GetAttribute(QStringLiteral("Gender"), &g);
            if (!gender.isEmpty() && g == gender)
                return v;
        }
        if (!candidates.empty())
            return candidates.front();
    }
    // A client in the C locale asks for language "c": Japanese text still gets a voice that reads it.
    const bool japanese = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() >= 0x3040 && c.unicode() <= 0x30ff) ||
               (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff);
    });
    if (japanese) {
        // Without a Japanese voice the result is null, and the default voice is used instead.
        if (SpTokenPtr voice = VoiceCatalog::resolveVoice(QStringLiteral("Language=411"), QString()))
            return voice;
    }
    return VoiceCatalog::defaultVoice();
}

} // namespace SdVoices
