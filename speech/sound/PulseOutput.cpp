// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/PulseOutput.h"

#include "base/Logging.h"
#include "speech/core/SpTypes.h"
#include "speech/sound/PulseContext.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// Unset buffer attributes gave a second of latency; this keeps pause and purge quick.
constexpr pa_usec_t kTargetLatencyUs = 80 * 1000;
constexpr pa_usec_t kPrebufUs = 20 * 1000;
constexpr pa_usec_t kMinRequestUs = 10 * 1000;
// Cork is answered within a round trip; the bound only guards a hung server,
// and is short because the user-interface thread waits for it.
constexpr int kControlTimeoutMs = 500;
// A playing stream hears from the server every few milliseconds (its write
// requests). A wait that has heard nothing for kProbeAfterUs asks the server
// a question of its own, so a quiet server that is alive (a corked stream, a
// full buffer) answers; one that has answered nothing for kSilentServerUs is
// taken as hung.
constexpr pa_usec_t kProbeAfterUs = 300 * 1000;
constexpr pa_usec_t kSilentServerUs = 1500 * 1000;
// A stream the server answers about but never sets up.
constexpr pa_usec_t kOpenTimeoutUs = 4 * PA_USEC_PER_SEC;

std::string deviceOf(pa_stream* s)
{
    const char* name = pa_stream_get_device_name(s);
    return name ? name : "";
}
} // namespace

class PulseOutputImpl {
public:
    ~PulseOutputImpl()
    {
        if (pulse && stream) {
            PulseLock lock(*pulse);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
            pa_stream_set_moved_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            // A stream runs dry after every last line: the count only tells against the lines.
            qCDebug(lcAudio, "playback stream closed, format %d, %d underruns", type, underruns);
        }
        if (pulse && tick) {
            PulseLock lock(*pulse);
            pa_threaded_mainloop_get_api(pulse->mainloop())->time_free(tick);
        }
        if (pulse && probing) {
            PulseLock lock(*pulse);
            pa_operation_cancel(probing);
            pa_operation_unref(probing);
        }
        stream = nullptr;
        tick = nullptr;
        probing = nullptr;
    }

    static void wake(pa_stream*, void* userdata)
    {
        auto* self = static_cast<PulseOutputImpl*>(userdata);
        self->heard();
        self->pulse->signal();
    }
    static void wakeWrite(pa_stream*, size_t, void* userdata) { wake(nullptr, userdata); }
    static void timing(pa_stream*, void* userdata) { static_cast<PulseOutputImpl*>(userdata)->heard(); }
    static void underflow(pa_stream*, void* userdata)
    {
        ++static_cast<PulseOutputImpl*>(userdata)->underruns;
    }
    static void moved(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<PulseOutputImpl*>(userdata);
        // A chosen device is never swapped for another: the reading fails as if it had gone.
        if (!self->sink.empty() && self->sink != deviceOf(s)) {
            qCInfo(lcAudio, "playback stream left sink '%s' for '%s'", self->sink.c_str(),
                   deviceOf(s).c_str());
            self->lost = true;
        }
        wake(s, userdata);
    }
    static void onTick(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
    {
        static_cast<PulseOutputImpl*>(userdata)->pulse->signal();
    }
    static void answered(pa_context*, const pa_server_info*, void* userdata)
    {
        auto* self = static_cast<PulseOutputImpl*>(userdata);
        pa_operation_unref(self->probing);
        self->probing = nullptr;
        wake(nullptr, userdata);
    }

    // Under the lock: the server answered.
    void heard() { lastHeard = pa_rtclock_now(); }
    // Under the lock: true when the server has been silent too long since
    // `since` (when the wait began); otherwise asks it something once it has
    // been quiet for a while, and makes sure the wait wakes up for the next step.
    bool serverSilent(pa_usec_t since)
    {
        const pa_usec_t quietSince = std::max(lastHeard, since);
        const pa_usec_t now = pa_rtclock_now();
        if (now >= quietSince + kSilentServerUs)
            return true;
        pa_usec_t next = quietSince + kSilentServerUs;
        if (now >= quietSince + kProbeAfterUs)
            probe();
        else
            next = quietSince + kProbeAfterUs;
        if (!tick)
            tick = pa_context_rttime_new(pulse->context(), next, &PulseOutputImpl::onTick, this);
        else
            pa_context_rttime_restart(pulse->context(), tick, next);
        return false;
    }
    // Under the lock: one question at a time, on the connection, which a
    // stream that is still being set up cannot take.
    void probe()
    {
        if (probing && pa_operation_get_state(probing) != PA_OPERATION_RUNNING) {
            pa_operation_unref(probing);
            probing = nullptr;
        }
        if (!probing && pulse->alive())
            probing = pa_context_get_server_info(pulse->context(), &PulseOutputImpl::answered, this);
    }

    // Under the lock.
    bool streamReady() const
    {
        return !lost && pulse->alive() && pa_stream_get_state(stream) == PA_STREAM_READY;
    }
    void control(pa_operation* op) { pulse->waitFor(op, {}, kControlTimeoutMs); }
    HRESULT hung(const char* what) const
    {
        qCInfo(lcAudio, "playback %s failed: 0x%08x, the sound server does not answer", what,
               unsigned(SPERR_AUDIO_SERVER_NOT_ANSWERING));
        return SPERR_AUDIO_SERVER_NOT_ANSWERING;
    }
    HRESULT stopped(const char* what) const
    {
        if (lost) {
            qCInfo(lcAudio, "playback %s failed: 0x%08x, the chosen sink is gone", what,
                   unsigned(SPERR_AUDIO_STOPPED));
            return SPERR_AUDIO_STOPPED;
        }
        // The connection broke (the server ended), or the server ended this stream alone.
        const HRESULT hr = pulse->alive() ? SPERR_AUDIO_STOPPED : SPERR_AUDIO_SERVER_LOST;
        qCInfo(lcAudio, "playback %s failed: 0x%08x, %s", what, unsigned(hr),
               pa_strerror(pa_context_errno(pulse->context())));
        return hr;
    }

    std::shared_ptr<PulseContext> pulse;
    pa_stream* stream = nullptr;
    pa_time_event* tick = nullptr;   // wakes waits that watch for a silent server
    pa_operation* probing = nullptr; // the question a quiet server was asked
    pa_usec_t lastHeard = 0;         // guarded by the main loop lock
    std::string sink;                // empty: the server's default, which the stream follows
    int type = 0;
    size_t frameBytes = 1; // of the voice's own format
    bool widen = false;    // 8-bit samples go to the server as 16-bit ones
    std::vector<std::int16_t> wide;
    bool lost = false;    // guarded by the main loop lock
    bool aborted = false; // guarded by the main loop lock
    bool corked = false;  // guarded by the main loop lock
    int underruns = 0;    // guarded by the main loop lock
};

PulseOutput::PulseOutput() : d(std::make_unique<PulseOutputImpl>()) {}
PulseOutput::~PulseOutput() = default;

HRESULT PulseOutput::open(const std::string& sinkName, int formatType, std::unique_ptr<PulseOutput>* output)
{
    if (!output)
        return E_POINTER;
    output->reset();
    if (!SpAudioFormat::isValidType(formatType))
        return SPERR_UNSUPPORTED_FORMAT;

    std::unique_ptr<PulseOutput> self(new PulseOutput());
    PulseOutputImpl* d = self->d.get();
    const HRESULT hr = PulseContext::shared(&d->pulse);
    if (Failed(hr))
        return hr;

    // PipeWire starts and ends 8-bit streams with a full-scale pulse; 16-bit ones play clean everywhere.
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(SpAudioFormat::samplesPerSec(formatType));
    spec.channels = uint8_t(SpAudioFormat::channels(formatType));
    d->type = formatType;
    d->sink = sinkName;
    d->widen = SpAudioFormat::bitsPerSample(formatType) == 8;
    d->frameBytes = d->widen ? size_t(spec.channels) : pa_frame_size(&spec);

    PulseLock lock(*d->pulse);
    d->stream = pa_stream_new(d->pulse->context(), "Speech", &spec, nullptr);
    if (!d->stream)
        return E_OUTOFMEMORY;
    pa_stream_set_state_callback(d->stream, &PulseOutputImpl::wake, d);
    pa_stream_set_write_callback(d->stream, &PulseOutputImpl::wakeWrite, d);
    pa_stream_set_underflow_callback(d->stream, &PulseOutputImpl::underflow, d);
    pa_stream_set_latency_update_callback(d->stream, &PulseOutputImpl::timing, d);
    pa_stream_set_moved_callback(d->stream, &PulseOutputImpl::moved, d);

    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &spec));
    attr.prebuf = uint32_t(pa_usec_to_bytes(kPrebufUs, &spec));
    attr.minreq = uint32_t(pa_usec_to_bytes(kMinRequestUs, &spec));
    attr.fragsize = uint32_t(-1);
    auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                   PA_STREAM_INTERPOLATE_TIMING);
    // A chosen device must not be replaced by another when it is missing or goes away.
    if (!sinkName.empty())
        flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_playback(d->stream, sinkName.empty() ? nullptr : sinkName.c_str(), &attr, flags,
                                   nullptr, nullptr) < 0)
        return SPERR_DEVICE_NOT_ENABLED;
    const pa_usec_t asked = pa_rtclock_now();
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(d->stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state) || !d->pulse->alive()) {
            const int error = pa_context_errno(d->pulse->context());
            qCInfo(lcAudio, "no playback stream on sink '%s': %s", sinkName.c_str(), pa_strerror(error));
            return !d->pulse->alive()         ? SPERR_AUDIO_SERVER_LOST
                   : error == PA_ERR_NOENTITY ? SPERR_NOT_FOUND
                                              : SPERR_DEVICE_NOT_ENABLED;
        }
        if (d->serverSilent(asked) || pa_rtclock_now() >= asked + kOpenTimeoutUs) {
            qCInfo(lcAudio, "no playback stream on sink '%s': the sound server does not answer",
                   sinkName.c_str());
            return SPERR_AUDIO_SERVER_NOT_ANSWERING;
        }
        pa_threaded_mainloop_wait(d->pulse->mainloop());
    }
    if (!sinkName.empty() && sinkName != deviceOf(d->stream)) {
        // A server may place the stream elsewhere when the named sink does not exist.
        qCInfo(lcAudio, "no playback stream on sink '%s': the server chose '%s'", sinkName.c_str(),
               deviceOf(d->stream).c_str());
        return SPERR_NOT_FOUND;
    }
    qCDebug(lcAudio, "playback stream opened on sink '%s', format %d", deviceOf(d->stream).c_str(),
            formatType);
    *output = std::move(self);
    return S_OK;
}

int PulseOutput::formatType() const
{
    return d->type;
}

HRESULT PulseOutput::write(const void* data, size_t bytes)
{
    if (bytes && !data)
        return E_POINTER;
    const auto* p = static_cast<const char*>(data);
    bytes -= bytes % d->frameBytes;
    PulseLock lock(*d->pulse);
    const pa_usec_t asked = pa_rtclock_now();
    while (bytes > 0) {
        if (d->aborted)
            return S_FALSE;
        const size_t writable = d->streamReady() ? pa_stream_writable_size(d->stream) : size_t(-1);
        if (writable == size_t(-1))
            return d->stopped("write");
        size_t chunk = std::min(bytes, d->widen ? writable / 2 : writable);
        chunk -= chunk % d->frameBytes;
        if (chunk == 0) {
            if (d->serverSilent(asked))
                return d->hung("write");
            // The buffer is full (or corked): the write callback, a state change or abort() wakes us.
            pa_threaded_mainloop_wait(d->pulse->mainloop());
            continue;
        }
        const void* wire = p;
        size_t wireBytes = chunk;
        if (d->widen) {
            d->wide.resize(chunk);
            for (size_t i = 0; i < chunk; ++i)
                d->wide[i] = std::int16_t((int(std::uint8_t(p[i])) - 128) * 256);
            wire = d->wide.data();
            wireBytes = chunk * 2;
        }
        if (pa_stream_write(d->stream, wire, wireBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return d->stopped("write");
        p += chunk;
        bytes -= chunk;
    }
    return S_OK;
}

HRESULT PulseOutput::drain()
{
    PulseLock lock(*d->pulse);
    if (d->aborted)
        return S_FALSE;
    if (!d->streamReady())
        return d->stopped("drain");
    const pa_usec_t asked = pa_rtclock_now();
    bool silent = false;
    const bool done =
        d->pulse->waitFor(pa_stream_drain(d->stream, nullptr, nullptr), [d = d.get(), asked, &silent] {
            silent = d->serverSilent(asked);
            return d->aborted || !d->streamReady() || silent;
        });
    if (d->aborted)
        return S_FALSE;
    if (!done && silent)
        return d->hung("drain");
    return done && d->streamReady() ? S_OK : d->stopped("drain");
}

void PulseOutput::pause()
{
    PulseLock lock(*d->pulse);
    d->corked = true;
    if (d->streamReady())
        d->control(pa_stream_cork(d->stream, 1, nullptr, nullptr));
}

void PulseOutput::resume()
{
    PulseLock lock(*d->pulse);
    // Every purge resumes: a stream that was never corked need not ask the server.
    if (!d->corked)
        return;
    d->corked = false;
    if (d->streamReady())
        d->control(pa_stream_cork(d->stream, 0, nullptr, nullptr));
}

void PulseOutput::abort()
{
    PulseLock lock(*d->pulse);
    d->aborted = true;
    // Not waited for: the server takes requests in order, so the flush comes
    // before anything written after the reset, and a hung server cannot hold a purge.
    if (d->streamReady()) {
        if (pa_operation* op = pa_stream_flush(d->stream, nullptr, nullptr))
            pa_operation_unref(op);
    }
    d->pulse->signal();
}

void PulseOutput::reset()
{
    PulseLock lock(*d->pulse);
    d->aborted = false;
}
