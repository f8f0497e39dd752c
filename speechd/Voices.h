// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <QString>

#include <string>

// Orvel's voices as speech-dispatcher names them: a voice by its description,
// its language as a tag ("ja", "en-US"; the region only where the language has
// voices of more than one).
namespace SdVoices {

// The lines of LIST VOICES: "name TAB language TAB variant", one per voice.
std::string listLines();
// The language tag LIST VOICES gives a voice.
QString languageOf(const SpTokenPtr& voice);

// What SET asked for; empty strings (or "NULL") leave it to the defaults.
struct Request {
    QString synthesisVoice;
    QString language;
    QString voiceType; // male1 .. female3, child_male, child_female
};
// The named voice if there is one; else the first voice of the language, of
// the voice type's gender when one has it; else, for a text with kana or
// kanji, the first Japanese voice; else Orvel's default voice.
SpTokenPtr resolve(const Request& request, const QString& text = QString());

} // namespace SdVoices
