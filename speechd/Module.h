// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speechd/Speaker.h"
#include "speechd/Voices.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// The output module: reads speech-dispatcher's commands, one a line, and
// answers on the descriptor `out`, where the speaker's events go too.
class SdModule : public SpeakerEvents {
public:
    explicit SdModule(int out, SpeakerSetup setup = SpeakerSetup());
    ~SdModule() override;

    // Serves `in` until QUIT or its end, then stops speaking; the process's exit code.
    int run(std::FILE* in);
    // Serves `in` until QUIT (false) or its end (true); a message being spoken goes on.
    bool serve(std::FILE* in);
    // Waits until the message being spoken has ended.
    void waitIdle() { m_speaker.waitIdle(); }

    // SpeakerEvents, from the speaker's thread.
    void begin() override;
    void mark(const QString& name) override;
    void audio(const std::int16_t* samples, std::size_t count, int sampleRate) override;
    void icon(const QString& name) override;
    void finish(Ending ending) override;

private:
    enum class Kind { Speak, Char, Key, SoundIcon };

    bool readLine(std::FILE* in, std::string* line);
    // The lines of a data block up to its closing dot, unstuffed; false at the end of the input.
    bool readBlock(std::FILE* in, std::vector<std::string>* lines);
    void send(const std::string& text);
    bool dispatch(std::FILE* in, const std::string& command);
    void onAudio(std::FILE* in);
    void onSet(std::FILE* in);
    void onLogLevel(std::FILE* in);
    void onSpeak(std::FILE* in, Kind kind);
    SpeakRequest requestFor(Kind kind, const QString& text) const;
    bool applySetting(const std::string& name, const std::string& value);

    int m_out;
    bool m_outOk = true;
    std::mutex m_outMutex;
    SdVoices::Request m_voice;
    Prosody m_prosody;
    bool m_spell = false;
    bool m_capitals = false; // capital letters said as such in CHAR
    Speaker m_speaker;
};
