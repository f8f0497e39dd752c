// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

// A stretch of a message in Orvel's own TTS markup, and the index mark that
// follows it (empty for none).
struct SsmlPart {
    QString markup;
    QString mark;
};

// Turns the SSML speech-dispatcher sends into Orvel markup, cut at every
// <mark>: break becomes silence, prosody becomes rate, pitch and volume,
// say-as becomes spell or a reading context, emphasis stays emphasis. Tags it
// does not know are left out with their text kept. Never fails; text that is
// not SSML is taken as plain text.
std::vector<SsmlPart> ssmlToParts(const QString& ssml);

// The text of a message with all markup removed and entities decoded.
QString ssmlPlainText(const QString& ssml);
