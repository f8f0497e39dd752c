// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/core/LanguageIds.h"

#include <QStringList>

#include <unicode/uloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace LanguageIds {
namespace {

// Languages that the engines speak but ICU gives no id for: the id of the
// locale Windows files them under.
struct Override {
    const char* language;
    int id;
};
constexpr Override kOverrides[] = {
    {"cmn", 0x804}, // Mandarin: Chinese (PRC)
    {"yue", 0xc04}, // Cantonese: Chinese (Hong Kong)
    {"ar", 0x401},  // ICU's likely region is Egypt; Windows files Arabic under Saudi Arabia
    {"sr", 0x281a}, // Serbian (Cyrillic, Serbia) rather than the neutral id
    {"sw", 0x441},  // Swahili (Kenya); ICU has no id for Tanzania
    {"uz", 0x443},  // Uzbek is written in Latin letters
};

int overrideFor(const std::string& language)
{
    for (const Override& o : kOverrides) {
        if (language == o.language)
            return o.id;
    }
    return 0;
}

std::string languageOf(const char* locale)
{
    char buf[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale, buf, sizeof buf, &status);
    return U_SUCCESS(status) ? std::string(buf) : std::string();
}

std::string countryOf(const char* locale)
{
    char buf[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(locale, buf, sizeof buf, &status);
    return U_SUCCESS(status) ? std::string(buf) : std::string();
}

} // namespace

int idForTag(const QString& tag)
{
    // POSIX names carry a code set and a modifier that tags do not have.
    QString t = tag.trimmed();
    t = t.left(t.indexOf(QLatin1Char('.')) >= 0 ? t.indexOf(QLatin1Char('.')) : t.size());
    t = t.left(t.indexOf(QLatin1Char('@')) >= 0 ? t.indexOf(QLatin1Char('@')) : t.size());
    t.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (t.isEmpty() || t == QLatin1String("C") || t == QLatin1String("POSIX"))
        return 0;

    const QByteArray bcp47 = t.toLatin1();
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(bcp47.constData(), locale, sizeof locale, &parsed, &status);
    if (U_FAILURE(status) || !locale[0])
        return 0;
    // Only a bare language takes the override: "ar-EG" keeps its own id.
    if (countryOf(locale).empty()) {
        if (int id = overrideFor(languageOf(locale)))
            return id;
    }

    // Bare "ja" has only a neutral id (0x11): complete it to ja_JP first.
    char full[ULOC_FULLNAME_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_addLikelySubtags(locale, full, sizeof full, &status);
    if (U_FAILURE(status))
        std::memcpy(full, locale, sizeof full);

    const std::string language = languageOf(full);
    const std::string country = countryOf(full);
    const std::string short_ = country.empty() ? language : language + "_" + country;
    for (const char* candidate :
         {short_.c_str(), static_cast<const char*>(full), static_cast<const char*>(locale)}) {
        if (uint32_t id = uloc_getLCID(candidate))
            return int(id);
    }
    return 0;
}

QString tagForId(int id)
{
    if (id <= 0)
        return QString();
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_getLocaleForLCID(uint32_t(id), locale, sizeof locale, &status);
    if (U_FAILURE(status) || n <= 0)
        return QString();
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_toLanguageTag(locale, tag, sizeof tag, false, &status);
    return U_SUCCESS(status) ? QString::fromLatin1(tag) : QString();
}

QString displayName(int id, const QString& displayLocale)
{
    const QString unknown = QStringLiteral("<unknown>");
    if (id <= 0)
        return unknown;
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_getLocaleForLCID(uint32_t(id), locale, sizeof locale, &status);
    if (U_FAILURE(status) || n <= 0)
        return unknown;
    const QByteArray in = displayLocale.toLatin1();
    UChar name[256] = {};
    status = U_ZERO_ERROR;
    const int32_t len =
        uloc_getDisplayName(locale, in.isEmpty() ? nullptr : in.constData(), name, 256, &status);
    if (U_FAILURE(status) || len <= 0)
        return unknown;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), qMin(len, 255));
}

QString toHex(int id)
{
    return QString::number(id, 16);
}

QString toHexList(const std::vector<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << toHex(id);
    return parts.join(QLatin1Char(';'));
}

std::vector<int> fromHexList(const QString& text)
{
    std::vector<int> ids;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok, 16);
        if (ok && id > 0)
            ids.push_back(id);
    }
    return ids;
}

QString userLocaleTag()
{
    // The same precedence as setlocale() for messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return QString();
}

int userLocaleId()
{
    const QString tag = userLocaleTag();
    return tag.isEmpty() ? 0 : idForTag(tag);
}

std::vector<int> languagesOf(const SpTokenPtr& token)
{
    QString hex;
    if (!token || Failed(token->GetAttribute(QStringLiteral("Language"), &hex)))
        return {};
    return fromHexList(hex);
}

} // namespace LanguageIds
