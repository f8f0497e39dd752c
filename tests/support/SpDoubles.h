// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/platform/SpProvider.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// What the output doubles of one provider saw, shared by the test and every
// output the provider hands out.
class OutputRecord {
public:
    struct Counts {
        int opens = 0;
        int writes = 0;
        size_t bytes = 0;
        int utterances = 0; // endUtterance calls
        int drains = 0;
        int pauses = 0;
        int resumes = 0;
        int aborts = 0;
        std::string sink;   // of the last open
        int formatType = 0; // of the last open
    };
    Counts counts() const;
    // Writes fail with SPERR_AUDIO_STOPPED after `after` more successful ones; -1 clears.
    void failWritesAfter(int after);
    // While held, writes block (as a full device buffer does) until released or aborted.
    void hold(bool held);
    // Waits until pred(counts()) holds; false after timeoutMs.
    template <class Pred> bool waitFor(Pred pred, int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_counts); });
    }

private:
    friend class OutputDouble;
    friend class TestProvider;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Counts m_counts;
    int m_failAfter = -1;
    bool m_held = false;
};

// How an engine double fails on its marker text.
enum class EngineFailure {
    Result,      // returns SPERR_ENGINE_RESPONSE_INVALID
    Throw,       // throws, as a library wrapper that lets an error out
    OutOfMemory, // throws std::bad_alloc
};

// Hands out the real engines and, unless told otherwise, the real device
// outputs; creations, engines and outputs fail on demand.
class TestProvider : public SpProvider {
public:
    TestProvider();

    // The creation of the kind fails (E_FAIL) after `after` more successful ones; -1 clears.
    void failCreation(SpObjectKind kind, int after);
    // Speaking a text that contains marker fails (by default with
    // SPERR_ENGINE_RESPONSE_INVALID), as an engine failing on its input; an
    // empty marker clears it.
    void failEngineOn(std::string marker, EngineFailure how = EngineFailure::Result);
    // While held, the engines wait before they speak; waitEngineHeld waits
    // until one does (false after timeoutMs).
    void holdEngines(bool held);
    bool waitEngineHeld(int timeoutMs = 10000);
    // Device outputs become doubles that need no sound server and record into
    // the returned record.
    std::shared_ptr<OutputRecord> useOutputDoubles();
    // Every text the engines were given (UTF-8, after the text front end), in order.
    std::vector<std::string> engineTexts() const;

    HRESULT beginCreate(SpObjectKind kind) override;
    std::shared_ptr<SpeechEngine> engineFor(const SpTokenPtr& voice) override;
    HRESULT openDevice(const std::string& sinkName, int formatType,
                       std::unique_ptr<AudioOutput>* out) override;

    struct Shared; // what the provider's engines and outputs look at

private:
    std::shared_ptr<Shared> m_shared;
};
