// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// The kinds of window a voice object can show (IsUISupported, DisplayUI).
inline constexpr char SPDUI_EngineProperties[] = "EngineProperties";
inline constexpr char SPDUI_AddRemoveWord[] = "AddRemoveWord";
inline constexpr char SPDUI_AudioVolume[] = "AudioVolume";

enum class SpEngineKind { None, Espeak, Flite };

// What a window is shown for: the voice object's current voice and audio output.
struct SpUiContext {
    SpTokenPtr voice;
    SpEngineKind engine = SpEngineKind::None;
    QString voiceId;
    std::vector<int> languages; // the voice's language ids, first = primary
    SpTokenPtr audioOutput;     // the chosen one, else the default; nullptr without a server
    std::string sinkName;       // its sink; empty without a server

    // The context of a voice and an audio output (nullptr: the default one).
    static SpUiContext of(const SpTokenPtr& voice, const SpTokenPtr& audioOutput);
};

// A window the platform offers. The speech layer knows none of them: the
// program registers its own at start-up.
class SpPlatformWindow {
public:
    virtual ~SpPlatformWindow() = default;
    virtual bool supports(const SpUiContext& context) const = 0;
    // Shows the window modally over parentWindow (a QWidget*, or nullptr).
    virtual HRESULT show(void* parentWindow, const QString& title, const SpUiContext& context) = 0;
};

namespace SpPlatformWindows {

// Replaces the window registered for the type; nullptr removes it.
void registerWindow(const QString& typeOfUI, std::shared_ptr<SpPlatformWindow> window);
void unregisterAll();
// nullptr when none is registered for the type.
std::shared_ptr<SpPlatformWindow> find(const QString& typeOfUI);

} // namespace SpPlatformWindows
