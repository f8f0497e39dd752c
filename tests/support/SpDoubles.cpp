// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SpDoubles.h"

#include <atomic>
#include <new>
#include <stdexcept>

// Stands in for the speech provider so that a test can make creations, engines and outputs fail or
// wait. TestProvider wraps each real engine in a FailingEngine, which checks a text before passing
// it on, and once doubles are asked for it opens OutputDoubles in place of devices. What the test
// sets and what the doubles see meet in two shared objects, Shared for engines and OutputRecord
// for outputs, each with its own mutex and condition variable. Changes that a waiting thread
// depends on are followed by a notify.
OutputRecord::Counts OutputRecord::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

// With 2, two writes succeed while the count falls to 0; every later write then fails, since 0
// stays until this is called again.
void OutputRecord::failWritesAfter(int after)
{
    std::lock_guard lock(m_mutex);
    m_failAfter = after;
}

void OutputRecord::hold(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
    }
    // Notified after the lock is released, so that a woken writer does not at once block on the
    // mutex.
    m_changed.notify_all();
}

// An output that takes bytes at once and plays nothing.
class OutputDouble : public AudioOutput {
public:
    OutputDouble(std::shared_ptr<OutputRecord> record, int formatType)
        : m_record(std::move(record)), m_formatType(formatType)
    {
    }

    int formatType() const override { return m_formatType; }

    HRESULT write(const void*, size_t bytes) override
    {
        std::unique_lock lock(m_record->m_mutex);
        // A paused device stops taking sound once its buffer is full: at once here.
        m_record->m_changed.wait(lock, [this] { return m_aborted || (!m_record->m_held && !m_paused); });
        // Tested before the failure count, so an aborted write neither uses up one of the
        // successes left nor shows in the counts.
        if (m_aborted)
            return S_FALSE;
        if (m_record->m_failAfter == 0)
            return SPERR_AUDIO_STOPPED;
        if (m_record->m_failAfter > 0)
            --m_record->m_failAfter;
        ++m_record->m_counts.writes;
        m_record->m_counts.bytes += bytes;
        // Wakes a test in OutputRecord::waitFor, which tries its predicate again on the new
        // counts.
        m_record->m_changed.notify_all();
        return S_OK;
    }
    HRESULT endUtterance() override { return count(&OutputRecord::Counts::utterances); }
    HRESULT drain() override { return count(&OutputRecord::Counts::drains); }
    void pause() override
    {
        std::lock_guard lock(m_record->m_mutex);
        m_paused = true;
        ++m_record->m_counts.pauses;
        m_record->m_changed.notify_all();
    }
    void resume() override
    {
        std::lock_guard lock(m_record->m_mutex);
        m_paused = false;
        ++m_record->m_counts.resumes;
        m_record->m_changed.notify_all();
    }
    void abort() override
    {
        std::lock_guard lock(m_record->m_mutex);
        m_aborted = true;
        ++m_record->m_counts.aborts;
        m_record->m_changed.notify_all();
    }
    // Ends only the abort, which otherwise lasts: an output paused before stays paused, and its
    // next write blocks until resume.
    void reset() override
    {
        std::lock_guard lock(m_record->m_mutex);
        m_aborted = false;
    }

private:
    // The member pointer picks the counter to raise. Unlike write, this does not wait while paused
    // or held, so a drain returns at once.
    HRESULT count(int OutputRecord::Counts::*counter)
    {
        std::lock_guard lock(m_record->m_mutex);
        if (m_aborted)
            return S_FALSE;
        ++(m_record->m_counts.*counter);
        m_record->m_changed.notify_all();
        return S_OK;
    }

    std::shared_ptr<OutputRecord> m_record;
    int m_formatType;
    bool m_paused = false;  // guarded by the record's mutex
    bool m_aborted = false; // guarded by the record's mutex
};

// Held by shared_ptr in the provider and in each engine, so an engine that outlives the provider
// can still use it.
struct TestProvider::Shared {
    // Indexed by the object kind's value, which must be 0 or 1; -1 means no failure is planned.
    std::atomic<int> countdown[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable changed;
    std::string marker;
    EngineFailure how = EngineFailure::Result;
    bool held = false;
    int waiting = 0; // engines waiting at the hold
    std::vector<std::string> texts;
    std::shared_ptr<OutputRecord> outputs;
};

namespace {
// The real engine, noting each text it is given, except on texts that hold the marker.
class FailingEngine : public SpeechEngine {
public:
    FailingEngine(std::shared_ptr<SpeechEngine> engine, std::shared_ptr<TestProvider::Shared> shared)
        : m_engine(std::move(engine)), m_shared(std::move(shared))
    {
    }
    int sampleRate() const override { return m_engine->sampleRate(); }
    HRESULT speak(const std::string& utf8, const Prosody& prosody, const PcmSink& sink) override
    {
        if (const HRESULT hr = arrive(utf8); hr != S_OK)
            return hr;
        return m_engine->speak(utf8, prosody, sink);
    }
    HRESULT speakRuns(const std::vector<SpeechRun>& runs, const Prosody& prosody,
                      const PcmSink& sink) override
    {
        // The runs are joined so that a marker split between two of them is still found, and the
        // call is noted as one text.
        std::string all;
        for (const SpeechRun& run : runs)
            all += run.utf8;
        if (const HRESULT hr = arrive(all); hr != S_OK)
            return hr;
        return m_engine->speakRuns(runs, prosody, sink);
    }

private:
    // Waits while held; fails as told on the marker.
    HRESULT arrive(const std::string& utf8)
    {
        std::unique_lock lock(m_shared->mutex);
        // Raised even when nothing is held, but then the wait returns without giving up the mutex,
        // so waitEngineHeld never sees an engine that did not block.
        ++m_shared->waiting;
        m_shared->changed.notify_all();
        m_shared->changed.wait(lock, [this] { return !m_shared->held; });
        --m_shared->waiting;
        // Noted after the hold and before the marker test: a held text is not listed yet, while
        // one that fails is.
        m_shared->texts.push_back(utf8);
        // An empty string is found in every text, so without the first test a cleared marker would
        // fail them all.
        if (!m_shared->marker.empty() && utf8.find(m_shared->marker) != std::string::npos) {
            if (m_shared->how == EngineFailure::Throw)
                throw std::runtime_error("the engine failed on its text");
            if (m_shared->how == EngineFailure::OutOfMemory)
                throw std::bad_alloc();
            return SPERR_ENGINE_RESPONSE_INVALID;
        }
        return S_OK;
    }

    std::shared_ptr<SpeechEngine> m_engine;
    std::shared_ptr<TestProvider::Shared> m_shared;
};
} // namespace

TestProvider::TestProvider() : m_shared(std::make_shared<Shared>()) {}

void TestProvider::failCreation(SpObjectKind kind, int after)
{
    m_shared->countdown[int(kind)] = after;
}

void TestProvider::failEngineOn(std::string marker, EngineFailure how)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->marker = std::move(marker);
    m_shared->how = how;
}

void TestProvider::holdEngines(bool held)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->held = held;
    }
    m_shared->changed.notify_all();
}

bool TestProvider::waitEngineHeld(int timeoutMs)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return m_shared->waiting > 0; });
}

std::shared_ptr<OutputRecord> TestProvider::useOutputDoubles()
{
    // Later calls return the same record. Devices opened before the first call stay real.
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->outputs)
        m_shared->outputs = std::make_shared<OutputRecord>();
    return m_shared->outputs;
}

std::vector<std::string> TestProvider::engineTexts() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->texts;
}

HRESULT TestProvider::beginCreate(SpObjectKind kind)
{
    std::atomic<int>& left = m_shared->countdown[int(kind)];
    const int now = left.load();
    if (now < 0)
        return S_OK;
    if (now == 0) {
        // The failure happens once: with 2, two creations succeed, the third fails, and -1 lets
        // those after it through.
        left = -1;
        return E_FAIL;
    }
    left = now - 1;
    return S_OK;
}

std::shared_ptr<SpeechEngine> TestProvider::engineFor(const SpTokenPtr& voice)
{
    // The base class is named to reach the real engine; a null result is passed on, as the wrapper
    // calls its engine unchecked.
    std::shared_ptr<SpeechEngine> engine = SpProvider::engineFor(voice);
    if (!engine)
        return nullptr;
    return std::make_shared<FailingEngine>(std::move(engine), m_shared);
}

HRESULT TestProvider::openDevice(const std::string& sinkName, int formatType,
                                 std::unique_ptr<AudioOutput>* out)
{
    std::shared_ptr<OutputRecord> record;
    {
        std::lock_guard lock(m_shared->mutex);
        // Copied so that the lock is dropped before a real device is opened or the record's own
        // mutex is taken.
        record = m_shared->outputs;
    }
    if (!record)
        return SpProvider::openDevice(sinkName, formatType, out);
    {
        std::lock_guard lock(record->m_mutex);
        ++record->m_counts.opens;
        record->m_counts.sink = sinkName;
        record->m_counts.formatType = formatType;
    }
    record->m_changed.notify_all();
    *out = std::make_unique<OutputDouble>(record, formatType);
    return S_OK;
}
