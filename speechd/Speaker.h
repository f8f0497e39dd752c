// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/AudioOutput.h"
#include "speech/core/Engine.h"
#include "speech/core/SpTypes.h"
#include "speechd/Ssml.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What the module tells speech-dispatcher while a message is spoken. Called
// on the speaker's thread, in order.
class SpeakerEvents {
public:
    virtual ~SpeakerEvents() = default;
    virtual void begin() = 0;
    virtual void mark(const QString& name) = 0;
    // Samples for the server to play (server audio only).
    virtual void audio(const std::int16_t* samples, std::size_t count, int sampleRate) = 0;
    virtual void icon(const QString& name) = 0;
    enum class Ending { End, Stop, Pause };
    virtual void finish(Ending ending) = 0;
};

struct SpeakRequest {
    std::vector<SsmlPart> parts;
    SpTokenPtr voice;
    Prosody prosody;
    QString icon; // a sound icon for the server to play instead of speech
};

// Speaks one message at a time on a thread of its own: Orvel's front end and
// lexicons, then the engines; the sound goes to the server as audio blocks or
// to Orvel's own sound output.
class Speaker {
public:
    enum class Audio { Server, Module };

    explicit Speaker(SpeakerEvents& events);
    ~Speaker();

    // Module audio plays on the sink named (empty: the default one).
    void setAudio(Audio audio, const std::string& sink = std::string());
    Audio audio() const;
    // False when a message is being spoken (the server must wait for its end).
    bool speak(SpeakRequest request);
    // Ends the message at once; its end is told as a stop.
    void stop();
    // Ends the message at its next index mark; told as a pause.
    void pause();
    bool busy() const;

private:
    void run();
    SpeakerEvents::Ending perform(const SpeakRequest& request);
    bool speakPart(const SpeakRequest& request, const SsmlPart& part);
    bool deliver(const std::int16_t* samples, std::size_t count, int rate);
    bool silence(std::int64_t ms, int rate);
    bool drainOutput();
    bool pace(std::size_t count, int rate);
    bool stopping() const;
    void warmUp();

    SpeakerEvents& m_events;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<SpeakRequest> m_next;
    bool m_busy = false;
    bool m_stop = false;
    bool m_pause = false;
    bool m_quit = false;
    Audio m_audio = Audio::Server;
    std::string m_sink;
    // The speaker thread's alone, but abort() reaches it from the reading thread.
    std::unique_ptr<AudioOutput> m_output;
    int m_outputRate = 0;
    std::string m_outputSink;
    // Audio sent to the server is kept only a little ahead of the time it
    // plays in: a stop then finds no second of sound queued in the pipe.
    std::chrono::steady_clock::time_point m_paceStart;
    double m_sentMs = -1; // of this message; -1 before its first block
    std::thread m_thread;
};
