// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/platform/PlatformWindows.h"

#include "speech/engines/EspeakEngine.h"
#include "speech/engines/FliteEngine.h"
#include "speech/platform/VoiceCatalog.h"
#include "speech/sound/AudioOutputs.h"

#include <map>
#include <mutex>

namespace {

// Keeps one process-wide table of windows keyed by UI type, and builds the snapshot of voice and
// audio output a window is asked about and shown for. Registration, removal and lookup share one
// mutex. A lookup returns shared ownership, so a window stays usable after being replaced or
// removed.
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, std::shared_ptr<SpPlatformWindow>>& registry()
{
    static std::map<QString, std::shared_ptr<SpPlatformWindow>> windows;
    return windows;
}

// The kind follows the engine's dynamic type, so a null engine or one of another class gives None.
SpEngineKind engineKindOf(const SpTokenPtr& voice)
{
    const std::shared_ptr<SpeechEngine> engine = VoiceCatalog::engineFor(voice);
    if (std::dynamic_pointer_cast<EspeakEngine>(engine))
        return SpEngineKind::Espeak;
    if (std::dynamic_pointer_cast<FliteEngine>(engine))
        return SpEngineKind::Flite;
    return SpEngineKind::None;
}

} // namespace

SpUiContext SpUiContext::of(const SpTokenPtr& voice, const SpTokenPtr& audioOutput)
{
    SpUiContext context;
    context.voice = voice;
    context.engine = engineKindOf(voice);
    context.voiceId = voice ? voice->Id() : QString();
    context.languages = VoiceCatalog::languagesOf(voice);
    // The fallback is settled before the sink is looked up, so sinkName matches the default output
    // when none was chosen.
    context.audioOutput = audioOutput ? audioOutput : AudioOutputs::defaultOutput();
    context.sinkName = AudioOutputs::sinkName(context.audioOutput);
    return context;
}

namespace SpPlatformWindows {

void registerWindow(const QString& typeOfUI, std::shared_ptr<SpPlatformWindow> window)
{
    // A replaced or erased window may be destroyed under this lock, so its destructor must not
    // call back into the registry.
    std::lock_guard lock(registryMutex());
    if (window)
        registry()[typeOfUI] = std::move(window);
    else
        registry().erase(typeOfUI);
}

void unregisterAll()
{
    std::lock_guard lock(registryMutex());
    registry().clear();
}

std::shared_ptr<SpPlatformWindow> find(const QString& typeOfUI)
{
    std::lock_guard lock(registryMutex());
    const auto it = registry().find(typeOfUI);
    return it == registry().end() ? nullptr : it->second;
}

} // namespace SpPlatformWindows
