/*
 * Stores the pointers a reading works with; the destructor deletes none of them.
 */
#include "engine/Voice.h"

CVoice::CVoice(CIni* ini, CMsg* msg, SpVoice* voice1, SpVoice* voice2, SpVoice* voice3, SpVoice* voice4,
               SpFileStream* stream)
    : m_ini(ini), m_msg(msg), m_voices{voice1, voice2, voice3, voice4}, m_stream(stream)
{
}

CVoice::~CVoice() = default;
