// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <QString>

#include <memory>

// The eSpeak NG settings a user tunes for all its voices.
struct EspeakSettings {
    enum Capitals { CapitalsNone, CapitalsSound, CapitalsSpelled, CapitalsPitch };

    int wordGap = 0;     // pause between words, 0..50 steps of 10 ms at normal speed
    int pitchRange = 50; // intonation, 0 (monotone) ..100; 50 is the voices' own
    Capitals capitals = CapitalsNone;

    bool operator==(const EspeakSettings&) const = default;
    // The settings within their ranges.
    EspeakSettings bounded() const;
};

// The speech platform's own settings of every engine, as one file holds them
// for every process of the user. The defaults are the engines' plain sound.
struct EngineSettingsSnapshot {
    EspeakSettings espeak;
};
using EngineSettingsPtr = std::shared_ptr<const EngineSettingsSnapshot>;

namespace EngineSettings {

// $XDG_CONFIG_HOME/orvel/speech.conf (XDG_CONFIG_HOME defaults to ~/.config).
QString filePath();
// The settings as the file holds them now; read again only when the file
// changed since the last call. A missing or unreadable file gives the defaults.
EngineSettingsPtr current();
// Replaces the file at once (a reader never meets half of it), creating its folder.
HRESULT saveEspeak(const EspeakSettings& settings);

} // namespace EngineSettings
