// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PulseSink {
    std::string name;
    std::string description;
};

class PulseLoop;

// The process's connection to the sound server, on the process's one threaded
// main loop. Every call on the context or its streams must hold the lock (PulseLock).
class PulseContext {
public:
    // The shared connection: made on first need, and made again when the server
    // went away or PULSE_SERVER names another one. SPERR_NO_AUDIO_SERVER when
    // no server answers; never spawns one.
    static HRESULT shared(std::shared_ptr<PulseContext>* out);
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    // Under the lock: the connection is still usable.
    bool alive() const;
    // Under the lock: waits until the operation finishes (true), the server goes
    // away, stop() returns true or timeoutMs passes (-1: no limit). Unrefs op.
    bool waitFor(pa_operation* op, const std::function<bool()>& stop = {}, int timeoutMs = -1);
    // Under the lock: wakes every waiter.
    void signal() { pa_threaded_mainloop_signal(m_mainloop, 0); }

    // Under the lock: one round trip to the server, after which every sink change
    // it made before is in sinks() and defaultSink(). False when it did not answer.
    bool sync(int timeoutMs);
    // Under the lock: the sinks in the server's order, as its events keep them.
    const std::vector<PulseSink>& sinks() const { return m_sinks; }
    const std::string& defaultSink() const { return m_defaultSink; }

    // Under the lock: called on the main loop thread, under the lock, for every
    // event of a sink (its volume changing among them), with the sink's index.
    using SinkWatcher = std::function<void(uint32_t index)>;
    int addSinkWatcher(SinkWatcher watcher);
    void removeSinkWatcher(int id);

private:
    explicit PulseContext(std::shared_ptr<PulseLoop> loop);
    HRESULT connect(const std::string& server);
    void refreshSinks();
    static void onState(pa_context* context, void* userdata);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                        void* userdata);
    static void onSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata);
    static void onServer(pa_context* context, const pa_server_info* info, void* userdata);

    std::shared_ptr<PulseLoop> m_loop; // outlives every connection on it
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::string m_server; // the PULSE_SERVER it was made for
    bool m_ready = false;
    // Kept by the main loop thread from the server's events.
    std::vector<PulseSink> m_sinks;
    std::vector<PulseSink> m_incoming; // the sink list being received
    std::string m_defaultSink;
    int m_pendingRefreshes = 0;
    std::vector<std::pair<int, SinkWatcher>> m_sinkWatchers;
    int m_nextWatcher = 0;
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
