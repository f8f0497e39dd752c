// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <QString>

#include <vector>

// Windows-style language ids (0x411 = Japanese, 0x409 = US English) and their
// names, for the language attributes of voice tokens.
namespace LanguageIds {

// The id of a BCP 47 or POSIX locale tag ("ja", "en-US", "en_GB.UTF-8");
// 0 when no id is known.
int idForTag(const QString& tag);
// The locale tag of an id ("ja-JP"); empty when no locale has it.
QString tagForId(int id);
// The name of the language of an id in the given display locale (default:
// the process's ICU default locale); "<unknown>" when no locale has it.
QString displayName(int id, const QString& displayLocale = QString());

// "411" and back; several ids are joined with ";".
QString toHex(int id);
QString toHexList(const std::vector<int>& ids);
std::vector<int> fromHexList(const QString& text);

// The languages of a voice token, first = primary, as its Language attribute
// lists them; empty for no token.
std::vector<int> languagesOf(const SpTokenPtr& token);

// The primary language part of an id (0x411 -> 0x11).
inline int primaryLanguage(int id)
{
    return id & 0x3ff;
}

// The user's locale name, as LC_ALL, else LC_MESSAGES, else LANG gives it
// ("ja_JP.UTF-8"); empty when none is set.
QString userLocaleTag();
// The id of the user's locale; 0 for the C locale or when unset.
int userLocaleId();

} // namespace LanguageIds
