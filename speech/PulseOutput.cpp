/*
 * Plays PCM sound through a PulseAudio stream, with calls that block until the server has room or
 * has answered. open() connects the stream and waits until it is ready, write() feeds it as space
 * appears and drain() waits for the queued sound to finish. The calls that touch the stream take
 * the loop lock, and the stream's callbacks wake those asleep in a wait. abort() from another
 * thread sets a flag that makes a waiting write() or drain() return S_FALSE, and it stays set
 * until reset().
 */
#include "speech/PulseOutput.h"

#include "base/Logging.h"
#include "speech/PulseContext.h"
#include "speech/SpTypes.h"

#include <algorithm>

namespace {
// Unset buffer attributes gave a second of latency; this keeps pause and purge quick.
constexpr pa_usec_t kTargetLatencyUs = 80 * 1000;
// Playback starts once this much is queued, not only when the whole target is filled.
constexpr pa_usec_t kPrebufUs = 20 * 1000;
constexpr pa_usec_t kMinRequestUs = 10 * 1000;
// Cork and flush are answered within a round trip; the bound only guards a hung server.
constexpr int kControlTimeoutMs = 2000;
} // namespace

class PulseOutputImpl {
public:
    // The callbacks hold a raw pointer to this object, so they are removed under the lock before
    // the stream is dropped. The lock ends with the inner block, before the pulse member lets go
    // of the connection.
    ~PulseOutputImpl()
    {
        if (pulse && stream) {
            PulseLock lock(*pulse);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            // A stream runs dry after every last line: the count only tells against the lines.
            qCDebug(lcAudio, "playback stream closed, format %d, %d underruns", type, underruns);
        }
        stream = nullptr;
    }

    static void wake(pa_stream*, void* userdata) { static_cast<PulseOutputImpl*>(userdata)->pulse->signal(); }
    static void wakeWrite(pa_stream*, size_t, void* userdata) { wake(nullptr, userdata); }
    // Callbacks run on the loop thread with the lock held, so a plain counter is enough.
    static void underflow(pa_stream*, void* userdata)
    {
        ++static_cast<PulseOutputImpl*>(userdata)->underruns;
    }

    // Under the lock.
    bool streamReady() const { return pulse->alive() && pa_stream_get_state(stream) == PA_STREAM_READY; }
    // The wait gives up the lock, so other threads can run before this returns. The outcome is
    // dropped: a cork or flush that fails or times out is not reported.
    void control(pa_operation* op) { pulse->waitFor(op, {}, kControlTimeoutMs); }
    HRESULT stopped(const char* what) const
    {
        qCInfo(lcAudio, "playback %s failed: 0x%08x, %s", what, unsigned(SPERR_AUDIO_STOPPED),
               pa_strerror(pa_context_errno(pulse->context())));
        return SPERR_AUDIO_STOPPED;
    }

    std::shared_ptr<PulseContext> pulse;
    pa_stream* stream = nullptr;
    int type = 0;
    size_t frameBytes = 1;
    bool aborted = false; // guarded by the main loop lock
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

    // Declared before the lock, so a failure return releases the lock first and the destructor of
    // the implementation then takes it anew.
    std::unique_ptr<PulseOutput> self(new PulseOutput());
    PulseOutputImpl* d = self->d.get();
    const HRESULT hr = PulseContext::shared(&d->pulse);
    if (Failed(hr))
        return hr;

    pa_sample_spec spec{};
    spec.format = SpAudioFormat::bitsPerSample(formatType) == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = uint32_t(SpAudioFormat::samplesPerSec(formatType));
    spec.channels = uint8_t(SpAudioFormat::channels(formatType));
    d->type = formatType;
    d->frameBytes = pa_frame_size(&spec);

    PulseLock lock(*d->pulse);
    d->stream = pa_stream_new(d->pulse->context(), "Speech", &spec, nullptr);
    if (!d->stream)
        return E_OUTOFMEMORY;
    pa_stream_set_state_callback(d->stream, &PulseOutputImpl::wake, d);
    pa_stream_set_write_callback(d->stream, &PulseOutputImpl::wakeWrite, d);
    pa_stream_set_underflow_callback(d->stream, &PulseOutputImpl::underflow, d);

    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // The sizes are in bytes and depend on the format: at 22050 Hz, 16 bit, mono, 80 ms are 1764
    // frames or 3528 bytes, and 20 ms are 882 bytes.
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUs, &spec));
    attr.prebuf = uint32_t(pa_usec_to_bytes(kPrebufUs, &spec));
    attr.minreq = uint32_t(pa_usec_to_bytes(kMinRequestUs, &spec));
    attr.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_INTERPOLATE_TIMING);
    // A null device name leaves the choice of sink to the server.
    if (pa_stream_connect_playback(d->stream, sinkName.empty() ? nullptr : sinkName.c_str(), &attr, flags,
                                   nullptr, nullptr) < 0)
        return SPERR_DEVICE_NOT_ENABLED;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(d->stream);
        if (state == PA_STREAM_READY)
            break;
        // The loop has no time limit; it ends when the stream is ready or when the stream or
        // connection fails.
        if (!PA_STREAM_IS_GOOD(state) || !d->pulse->alive()) {
            const int error = pa_context_errno(d->pulse->context());
            qCInfo(lcAudio, "no playback stream on sink '%s': %s", sinkName.c_str(), pa_strerror(error));
            return error == PA_ERR_NOENTITY ? SPERR_NOT_FOUND : SPERR_DEVICE_NOT_ENABLED;
        }
        pa_threaded_mainloop_wait(d->pulse->mainloop());
    }
    qCDebug(lcAudio, "playback stream opened on sink '%s', format %d", pa_stream_get_device_name(d->stream),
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
    // Only whole frames are sent: with 4-byte frames (16-bit stereo), 10 bytes become 8 and the
    // last 2 are dropped.
    bytes -= bytes % d->frameBytes;
    PulseLock lock(*d->pulse);
    while (bytes > 0) {
        if (d->aborted)
            return S_FALSE;
        // PulseAudio reports an error as size_t(-1); a stream that is not ready is folded into the
        // same value, so one test covers both.
        const size_t writable = d->streamReady() ? pa_stream_writable_size(d->stream) : size_t(-1);
        if (writable == size_t(-1))
            return d->stopped("write");
        size_t chunk = std::min(bytes, writable);
        // Less than one frame of room counts as none and leads to the wait below.
        chunk -= chunk % d->frameBytes;
        if (chunk == 0) {
            // The buffer is full (or corked): the write callback, a state change or abort() wakes us.
            pa_threaded_mainloop_wait(d->pulse->mainloop());
            continue;
        }
        // Without a free callback PulseAudio copies the data, so the caller may reuse its buffer
        // after the return.
        if (pa_stream_write(d->stream, p, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0)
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
    // No time limit, since queued sound takes as long as it takes; the stop function ends the wait
    // on an abort or a lost stream.
    const bool done = d->pulse->waitFor(pa_stream_drain(d->stream, nullptr, nullptr),
                                        [d = d.get()] { return d->aborted || !d->streamReady(); });
    // Tested before the result, so an abort during the wait comes back as S_FALSE and not as a
    // failure.
    if (d->aborted)
        return S_FALSE;
    return done && d->streamReady() ? S_OK : d->stopped("drain");
}

void PulseOutput::pause()
{
    PulseLock lock(*d->pulse);
    if (d->streamReady())
        d->control(pa_stream_cork(d->stream, 1, nullptr, nullptr));
}

void PulseOutput::resume()
{
    PulseLock lock(*d->pulse);
    if (d->streamReady())
        d->control(pa_stream_cork(d->stream, 0, nullptr, nullptr));
}

void PulseOutput::abort()
{
    PulseLock lock(*d->pulse);
    // Set before the flush, whose wait gives up the lock: a write() that wakes meanwhile sees the
    // flag and leaves instead of refilling the emptied buffer.
    d->aborted = true;
    if (d->streamReady())
        d->control(pa_stream_flush(d->stream, nullptr, nullptr));
    // Wakes a sleeping write() or drain() even when the stream was not ready and nothing was
    // flushed.
    d->pulse->signal();
}

void PulseOutput::reset()
{
    // Until this runs, write() with data and drain() keep returning S_FALSE after an abort.
    PulseLock lock(*d->pulse);
    d->aborted = false;
}
