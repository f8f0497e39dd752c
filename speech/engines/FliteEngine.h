// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/Engine.h"
#include "speech/dictionary/FliteLibrary.h"

#include <QString>

#include <mutex>
#include <string>
#include <vector>

struct cst_voice_struct;
struct lexicon_struct;

// One Flite voice. Each voice is a single static object inside the library,
// so its settings are process-wide and set again on every call. Calls are
// serialised across all Flite voices: the library's error trap (cst_errjmp)
// is one global, so two voices synthesising at once could jump into each
// other's stack on an error.
class FliteEngine : public SpeechEngine {
public:
    enum Voice { Slt, Rms, Awb, Kal, Kal16 };
    explicit FliteEngine(Voice voice);
    int sampleRate() const override;
    HRESULT speak(const std::string& utf8, const Prosody& prosody, const PcmSink& sink) override;
    // A word given as phonemes is spoken through the lexicon: it stands in the
    // text as a made-up word that an entry added for this call alone gives
    // those phones.
    HRESULT speakRuns(const std::vector<SpeechRun>& runs, const Prosody& prosody,
                      const PcmSink& sink) override;

    // "slt", "rms", ...
    static const char* voiceName(Voice voice);

private:
    struct Addenda;
    bool load();
    HRESULT synthesize(QString text, const Addenda* addenda, const Prosody& prosody, const PcmSink& sink);

    Voice m_voice;
    cst_voice_struct* m_cst = nullptr;
    lexicon_struct* m_lexicon = nullptr; // shared by the voices; nullptr: phonemes go unsaid
    // The voice's own settings, to scale from.
    float m_naturalF0 = 0;
    bool m_hasF0Feature = false;
    float m_naturalStretch = 1;
};
