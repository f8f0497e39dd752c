// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/PulseContext.h"

#include "base/Logging.h"

#include <cstdlib>
#include <mutex>

namespace {
// A missing server refuses at once; this only bounds a server that hangs.
constexpr int kConnectTimeoutMs = 3000;

// Bounds one wait loop: the loop thread sets expired and wakes the waiter, which must test the
// flag itself. Create and destroy it with the main loop lock held, and keep it in place, since the
// event holds its address.
struct Timer {
    Timer(pa_context* context, pa_threaded_mainloop* loop, int ms) : m_loop(loop)
    {
        // Negative ms makes no event, so expired stays false and the wait has no limit. Otherwise
        // milliseconds become microseconds: 3000 gives 3,000,000.
        if (ms >= 0)
            m_event =
                pa_context_rttime_new(context, pa_rtclock_now() + pa_usec_t(ms) * 1000, &Timer::fire, this);
    }
    ~Timer()
    {
        if (m_event)
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_event);
    }
    static void fire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
    {
        auto* self = static_cast<Timer*>(userdata);
        self->expired = true;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    bool expired = false;

private:
    pa_threaded_mainloop* m_loop;
    pa_time_event* m_event = nullptr;
};

void wakeOperation(pa_operation*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

std::string serverFromEnvironment()
{
    const char* server = std::getenv("PULSE_SERVER");
    return server ? server : "";
}
} // namespace

// The process's one main loop thread, started on first need.
class PulseLoop {
public:
    // A loop that cannot start leaves a null pointer, which shared() tests before building a
    // connection on it.
    PulseLoop() : m_mainloop(pa_threaded_mainloop_new())
    {
        if (m_mainloop && pa_threaded_mainloop_start(m_mainloop) < 0) {
            pa_threaded_mainloop_free(m_mainloop);
            m_mainloop = nullptr;
        }
    }
    // Stopping joins the thread, so no callback can be running when the loop is freed. The
    // stopping thread must not hold the loop's lock.
    ~PulseLoop()
    {
        if (m_mainloop) {
            pa_threaded_mainloop_stop(m_mainloop);
            pa_threaded_mainloop_free(m_mainloop);
        }
    }
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }

private:
    pa_threaded_mainloop* m_mainloop;
};

HRESULT PulseContext::shared(std::shared_ptr<PulseContext>* out)
{
    static std::mutex mutex;
    static std::shared_ptr<PulseLoop> loop;
    static std::shared_ptr<PulseContext> current;

    out->reset();
    std::lock_guard guard(mutex);
    const std::string server = serverFromEnvironment();
    if (current) {
        // alive() needs the loop lock. This scope ends before current is reset below, because the
        // destructor takes the lock itself.
        PulseLock lock(*current);
        if (current->alive() && current->m_server == server) {
            *out = current;
            return S_OK;
        }
    }
    // The old connection lives on in the streams that still hold it.
    current.reset();
    if (!loop)
        loop = std::make_shared<PulseLoop>();
    if (!loop->mainloop())
        return E_FAIL;
    std::shared_ptr<PulseContext> fresh(new PulseContext(loop));
    const HRESULT hr = fresh->connect(server);
    if (Failed(hr))
        return hr;
    // Stored only after connect() succeeded, so a failed attempt leaves nothing cached and the
    // next call tries again.
    current = fresh;
    *out = std::move(fresh);
    return S_OK;
}

PulseContext::PulseContext(std::shared_ptr<PulseLoop> loop)
    : m_loop(std::move(loop)), m_mainloop(m_loop->mainloop())
{
}

HRESULT PulseContext::connect(const std::string& server)
{
    m_server = server;
    PulseLock lock(*this);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Orvel");
    if (!m_context)
        return E_OUTOFMEMORY;
    // Set before connecting, so that every state change wakes the loop below.
    pa_context_set_state_callback(m_context, &PulseContext::onState, this);
    // With a null server name libpulse reads PULSE_SERVER itself; m_server is kept only for the
    // comparison in shared().
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return SPERR_NO_AUDIO_SERVER;
    {
        Timer timer(m_context, m_mainloop, kConnectTimeoutMs);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state) || timer.expired) {
                qCDebug(lcAudio, "no sound server: %s", pa_strerror(pa_context_errno(m_context)));
                return SPERR_NO_AUDIO_SERVER;
            }
            // Waiting releases the lock so that the loop thread can run callbacks. A wake-up says
            // only that something changed, hence the fresh look at state and timer on each pass.
            pa_threaded_mainloop_wait(m_mainloop);
        }
    }
    // From here on onState() treats a bad state as a lost connection; until now the loop above
    // reported it.
    m_ready = true;
    qCInfo(lcAudio, "connected to the sound server %s", pa_context_get_server(m_context));
    // Sinks coming and going, and a new default, arrive as events on this connection.
    pa_context_set_subscribe_callback(m_context, &PulseContext::onEvent, this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    waitFor(pa_context_subscribe(m_context, mask, nullptr, nullptr), {}, kConnectTimeoutMs);
    // Asked for after subscribing, so a sink that appears in between still raises an event and
    // another refresh. The answer is not awaited: sinks() may be empty until sync() has returned
    // true.
    refreshSinks();
    return S_OK;
}

PulseContext::~PulseContext()
{
    if (!m_context)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    // Callbacks go first, since disconnecting changes the state and would call onState() on an
    // object being destroyed.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_unlock(m_mainloop);
}

bool PulseContext::alive() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseContext::waitFor(pa_operation* op, const std::function<bool()>& stop, int timeoutMs)
{
    if (!op)
        return false;
    // A server that dies cancels the operation without its callback.
    pa_operation_set_state_callback(op, &wakeOperation, m_mainloop);
    Timer timer(m_context, m_mainloop, timeoutMs);
    bool done = false;
    for (;;) {
        // The operation's state is read before the other conditions, so one that finished just as
        // time ran out still counts as done.
        const pa_operation_state_t state = pa_operation_get_state(op);
        if (state == PA_OPERATION_DONE) {
            done = true;
            break;
        }
        if (state == PA_OPERATION_CANCELLED || !alive() || timer.expired || (stop && stop()))
            break;
        pa_threaded_mainloop_wait(m_mainloop);
    }
    // After a timeout or a stop the operation may still be running; cancelling keeps its callback
    // from firing later on data the caller has released.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return done;
}

bool PulseContext::sync(int timeoutMs)
{
    if (!alive())
        return false;
    // Events the server sent before this answer are handled before it, so any
    // refresh they asked for is already pending when it arrives.
    if (!waitFor(pa_context_get_server_info(m_context, &PulseContext::onServer, this), {}, timeoutMs))
        return false;
    // The second wait has its own limit, so sync(500) can take up to about 1000 ms.
    Timer timer(m_context, m_mainloop, timeoutMs);
    while (m_pendingRefreshes > 0) {
        if (!alive() || timer.expired)
            return false;
        pa_threaded_mainloop_wait(m_mainloop);
    }
    return true;
}

void PulseContext::refreshSinks()
{
    if (pa_operation* op = pa_context_get_sink_info_list(m_context, &PulseContext::onSink, this)) {
        // Counted under the lock, before the loop thread can deliver the answer; onSink() takes it
        // off again at the end of the list. The server info request is not counted, as sync()
        // makes its own.
        ++m_pendingRefreshes;
        pa_operation_unref(op);
    }
    if (pa_operation* op = pa_context_get_server_info(m_context, &PulseContext::onServer, this))
        pa_operation_unref(op);
}

void PulseContext::onState(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseContext*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (self->m_ready && !PA_CONTEXT_IS_GOOD(state)) {
        self->m_ready = false;
        // Answers still outstanding will not arrive on a lost connection, so nothing may go on
        // waiting for them.
        self->m_pendingRefreshes = 0;
        qCInfo(lcAudio, "connection to the sound server lost: %s", pa_strerror(pa_context_errno(context)));
    }
    self->signal();
}

int PulseContext::addSinkWatcher(SinkWatcher watcher)
{
    // Ids start at 1 and are not reused when a watcher is removed.
    m_sinkWatchers.emplace_back(++m_nextWatcher, std::move(watcher));
    return m_nextWatcher;
}

void PulseContext::removeSinkWatcher(int id)
{
    // An unknown id changes nothing. A watcher removed by another one during an event is still
    // called for that event, because onEvent() walks a copy.
    std::erase_if(m_sinkWatchers, [id](const auto& w) { return w.first == id; });
}

void PulseContext::onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* userdata)
{
    auto* self = static_cast<PulseContext*>(userdata);
    // One value packs both parts. A changed sink arrives as 0x10: facility 0, which is the sink,
    // and kind 0x10, which is the change. Sink being 0, it must be compared, not tested as a bit.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        // A copy: a watcher may remove itself.
        const auto watchers = self->m_sinkWatchers;
        for (const auto& [id, watcher] : watchers)
            watcher(index);
    }
    // A sink changes state whenever a stream starts or stops on it: only new
    // and removed sinks, and server changes (a new default), matter here.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
        self->refreshSinks();
}

// Called once per sink with eol 0, then once more with eol positive at the end or negative on
// failure.
void PulseContext::onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* self = static_cast<PulseContext*>(userdata);
    if (!eol && info) {
        const char* description = info->description && *info->description ? info->description : info->name;
        self->m_incoming.push_back({info->name, description});
        return;
    }
    if (eol > 0) {
        // Readers see the old list until the new one is complete; a failed listing leaves the old
        // one in place.
        self->m_sinks.swap(self->m_incoming);
        qCDebug(lcAudio, "sinks: %d", int(self->m_sinks.size()));
    }
    // Drops the replaced list after a swap, or a partial one after a failure, so the next listing
    // starts empty.
    self->m_incoming.clear();
    if (self->m_pendingRefreshes > 0)
        --self->m_pendingRefreshes;
    self->signal();
}

void PulseContext::onServer(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* self = static_cast<PulseContext*>(userdata);
    // A failed request gives null info: the last known name stays, but waiters are still woken.
    if (info && info->default_sink_name && self->m_defaultSink != info->default_sink_name) {
        self->m_defaultSink = info->default_sink_name;
        qCDebug(lcAudio, "default sink: %s", info->default_sink_name);
    }
    self->signal();
}
