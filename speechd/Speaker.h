// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/AudioOutput.h"
#include "speech/core/Engine.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/SpProvider.h"
#include "speechd/Ssml.h"

#include <QString>

#include <atomic>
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
    QString ssml; // when not empty: made into the parts on the speaker's thread
    SpTokenPtr voice;
    Prosody prosody;
    QString icon; // a sound icon for the server to play instead of speech
};

struct SpeakerSetup {
    // Where module audio plays; empty: the sound server's devices.
    std::shared_ptr<SpProvider> devices;
    // How far audio sent to the server may run ahead of its playing time:
    // enough to ride out a slow moment of the synthesis, little enough that a
    // stop is heard at once. Negative: as fast as it is made.
    double serverLeadMs = 120;
};

// Speaks one message at a time on a thread of its own: Orvel's front end and
// lexicons, then the engines; the sound goes to the server as audio blocks or
// to Orvel's own sound output.
class Speaker {
public:
    enum class Audio { Server, Module };

    explicit Speaker(SpeakerEvents& events, SpeakerSetup setup = SpeakerSetup());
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
    // Waits until no message is being spoken.
    void waitIdle();
    // Between messages: false when module audio has no sound output. After a
    // message lost its output, it connects again first.
    bool soundReady(const SpTokenPtr& voice);

private:
    void run();
    SpeakerEvents::Ending perform(const SpeakRequest& request);
    bool speakPart(const SpeakRequest& request, const SsmlPart& part);
    bool deliver(const std::int16_t* samples, std::size_t count, int rate);
    bool play(const std::int16_t* samples, std::size_t count, int rate, const std::string& sink);
    bool openOutput(int rate, const std::string& sink);
    void dropOutput();
    void outputFailed(const char* what, HRESULT hr);
    bool silence(std::int64_t ms, int rate);
    bool drainOutput();
    bool pace(std::size_t count, int rate);
    bool stopping() const;
    void warmUp();

    SpeakerEvents& m_events;
    const std::shared_ptr<SpProvider> m_devices;
    const double m_serverLeadMs;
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
    bool m_playedThisMessage = false;     // the output took sound since the message began
    std::atomic<bool> m_soundLost{false}; // the last message lost its sound output
    // Audio sent to the server is kept only a little ahead of the time it
    // plays in: a stop then finds no second of sound queued in the pipe.
    std::chrono::steady_clock::time_point m_paceStart;
    double m_sentMs = -1; // of this message; -1 before its first block
    std::thread m_thread;
};
