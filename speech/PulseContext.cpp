/*
 * Opens a connection to the PulseAudio server on a loop thread of its own and lets callers block
 * until an operation finishes. Both waits follow one pattern: under the loop lock, read the state,
 * leave if it is decided, otherwise sleep in pa_threaded_mainloop_wait, which gives up the lock
 * meanwhile. The callbacks run on the loop thread and wake the waiter, which then reads the state
 * again.
 */
#include "speech/PulseContext.h"

namespace {
// A missing server refuses at once; this only bounds a server that hangs.
constexpr int kConnectTimeoutMs = 3000;

// Bounds a wait; create and destroy it under the loop lock. A negative ms sets no timer event, so
// expired stays false and the wait has no limit.
struct Timer {
    Timer(pa_context* context, pa_threaded_mainloop* loop, int ms) : m_loop(loop)
    {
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

void wake(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}
void wakeOperation(pa_operation*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}
} // namespace

HRESULT PulseContext::connect(const char* clientName, std::unique_ptr<PulseContext>* out)
{
    out->reset();
    std::unique_ptr<PulseContext> self(new PulseContext());
    self->m_mainloop = pa_threaded_mainloop_new();
    if (!self->m_mainloop)
        return E_OUTOFMEMORY;
    self->m_context = pa_context_new(pa_threaded_mainloop_get_api(self->m_mainloop), clientName);
    if (!self->m_context)
        return E_OUTOFMEMORY;
    // Stays installed after connect() returns, so a connection that breaks later also wakes
    // waitFor().
    pa_context_set_state_callback(self->m_context, &wake, self->m_mainloop);
    if (pa_threaded_mainloop_start(self->m_mainloop) < 0)
        return E_FAIL;

    // Declared after self, so a failure return lets go of the lock before self is destroyed; the
    // destructor stops the loop, which must not happen with the lock held.
    PulseLock lock(*self);
    if (pa_context_connect(self->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return SPERR_NO_AUDIO_SERVER;
    Timer timer(self->m_context, self->m_mainloop, kConnectTimeoutMs);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(self->m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || timer.expired)
            return SPERR_NO_AUDIO_SERVER;
        pa_threaded_mainloop_wait(self->m_mainloop);
    }
    *out = std::move(self);
    return S_OK;
}

PulseContext::~PulseContext()
{
    if (m_mainloop && m_context) {
        pa_threaded_mainloop_lock(m_mainloop);
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_threaded_mainloop_unlock(m_mainloop);
    }
    // Stopping joins the loop thread, so it comes after the unlock. The context is released before
    // the loop whose API it uses.
    if (m_mainloop)
        pa_threaded_mainloop_stop(m_mainloop);
    if (m_context)
        pa_context_unref(m_context);
    if (m_mainloop)
        pa_threaded_mainloop_free(m_mainloop);
}

bool PulseContext::alive() const
{
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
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
        const pa_operation_state_t state = pa_operation_get_state(op);
        if (state == PA_OPERATION_DONE) {
            done = true;
            break;
        }
        // Looked at only after a wake-up, so whoever changes what stop() reads must also signal
        // the loop.
        if (state == PA_OPERATION_CANCELLED || !alive() || timer.expired || (stop && stop()))
            break;
        pa_threaded_mainloop_wait(m_mainloop);
    }
    // Reached still running after a timeout, a stop or a lost connection; done stays false.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
    return done;
}
