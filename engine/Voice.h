#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CIni;
class CMsg;
class SpVoice;
class SpFileStream;

// The reading engine: reads a text line by line through the category voices.
class CVoice {
public:
    CVoice(CIni* ini, CMsg* msg, SpVoice* voice1, SpVoice* voice2, SpVoice* voice3, SpVoice* voice4,
           SpFileStream* stream);
    virtual ~CVoice();

    // True while a reading is in progress.
    bool running() const { return m_running; }

protected:
    CIni* m_ini;
    CMsg* m_msg;
    SpVoice* m_voices[4];
    SpFileStream* m_stream;
    bool m_running = false;
};
