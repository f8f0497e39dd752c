#pragma once

#include "base/SpResult.h"

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>

// A connection to the sound server with its own threaded main loop. Every
// call on the context or its streams must hold the lock (PulseLock).
class PulseContext {
public:
    // SPERR_NO_AUDIO_SERVER when no server answers; never spawns one.
    static HRESULT connect(const char* clientName, std::unique_ptr<PulseContext>* out);
    ~PulseContext();

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    // Under the lock: the connection is still usable.
    bool alive() const;
    // Under the lock: waits until the operation finishes (true), the server goes
    // away, stop() returns true or timeoutMs passes (-1: no limit). Unrefs op.
    bool waitFor(pa_operation* op, const std::function<bool()>& stop = {}, int timeoutMs = -1);
    // Under the lock: wakes every waiter.
    void signal() { pa_threaded_mainloop_signal(m_mainloop, 0); }

private:
    PulseContext() = default;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
};

class PulseLock {
public:
    explicit PulseLock(const PulseContext& c) : m_loop(c.mainloop()) { pa_threaded_mainloop_lock(m_loop); }
    ~PulseLock() { pa_threaded_mainloop_unlock(m_loop); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};
