// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/Engine.h"

#include <string>
#include <vector>

// One eSpeak NG voice ("ja", "gmw/en-US+f3"). The library keeps its voice and
// parameters in globals, so every call runs under one process-wide lock and
// sets all of them again.
class EspeakEngine : public SpeechEngine {
public:
    explicit EspeakEngine(std::string voiceName, int sampleRate = 22050);
    int sampleRate() const override { return m_sampleRate; }
    HRESULT speak(const std::string& utf8, const Prosody& prosody, const PcmSink& sink) override;
    // Phonemes go in as eSpeak's phoneme input, "[[h'EloU]]", written from our
    // own table; a "[[" of the text is broken up so it is never taken for one.
    HRESULT speakRuns(const std::vector<SpeechRun>& runs, const Prosody& prosody,
                      const PcmSink& sink) override;

    struct VoiceInfo {
        std::string identifier;             // "jpx/ja", "mb/mb-de1"
        std::string name;                   // "Japanese"
        std::vector<std::string> languages; // in the voice's order, "ja", "en-gb", ...
        bool female = false;
        int sampleRate = 22050;
    };
    // The voices whose data is installed; empty when the library cannot start.
    static std::vector<VoiceInfo> installedVoices();
    // Whether a variant ("f3") is installed, to be appended as "voice+f3".
    static bool hasVariant(const std::string& variant);

private:
    HRESULT synthesize(const std::string& text, unsigned flags, const Prosody& prosody, const PcmSink& sink);

    std::string m_voiceName;
    int m_sampleRate;
};
