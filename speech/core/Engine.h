// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The user's settings of every engine (defined with the engines).
struct EngineSettingsSnapshot;
using EngineSettingsPtr = std::shared_ptr<const EngineSettingsSnapshot>;

// How one piece of text is spoken, on the platform's scales.
struct Prosody {
    int rate = 0;             // -10..10: about a third to three times the normal speed
    int volume = 100;         // 0..100: percent of the engine's normal level, never clipping
    int pitch = 0;            // -10..10
    bool punctuation = false; // punctuation characters are spoken by name
    // The user's engine settings one Speak is spoken with; nullptr: as they are now.
    EngineSettingsPtr engineSettings;
};

// Receives 16-bit mono samples at the engine's native rate; returning false
// cancels the synthesis at once.
using PcmSink = std::function<bool(const std::int16_t* samples, std::size_t count)>;

// A stretch of one utterance: text as for speak(), or the phonemes of a word
// in the platform's US English symbols ("h eh 1 l ow"), which the engine turns
// into its own phoneme input. Nothing of a text run is ever read as a command.
struct SpeechRun {
    enum Kind { Text, Phonemes };
    Kind kind = Text;
    std::string utf8;

    bool operator==(const SpeechRun&) const = default;
};

// One synthesiser voice. Callable from any voice object's worker thread:
// each engine serialises itself where its library keeps global state.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    virtual int sampleRate() const = 0;
    // Speaks UTF-8 plain text (never engine markup). S_OK when done, S_FALSE
    // when the sink cancelled, SPERR_ENGINE_RESPONSE_INVALID when the engine
    // failed on the text.
    virtual HRESULT speak(const std::string& utf8, const Prosody& prosody, const PcmSink& sink) = 0;
    // Speaks text with words given as phonemes, as one utterance, with the
    // results of speak(). Runs of phonemes the engine's phone set cannot say
    // are left out.
    virtual HRESULT speakRuns(const std::vector<SpeechRun>& runs, const Prosody& prosody,
                              const PcmSink& sink) = 0;
};
