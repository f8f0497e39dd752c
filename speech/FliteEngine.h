#pragma once

#include "speech/Engine.h"

#include <string>

struct cst_voice_struct;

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

    // "slt", "rms", ...
    static const char* voiceName(Voice voice);

private:
    bool load();

    Voice m_voice;
    cst_voice_struct* m_cst = nullptr;
    // The voice's own settings, to scale from.
    float m_naturalF0 = 0;
    bool m_hasF0Feature = false;
    float m_naturalStretch = 1;
};
