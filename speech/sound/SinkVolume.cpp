// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/SinkVolume.h"

#include "base/Logging.h"
#include "speech/sound/PulseContext.h"

#include <algorithm>
#include <vector>

namespace {
// A server that hangs must not freeze the window for long.
constexpr int kRequestTimeoutMs = 3000;

// Adding half of PA_VOLUME_NORM before dividing rounds to the nearest percent, and the 64-bit
// product cannot overflow. With the norm at 65536, a volume of 32768 gives 3309568 / 65536, which
// is 50.
int percentOf(pa_volume_t volume)
{
    return int((std::uint64_t(volume) * 100 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
}

// The inverse of percentOf, also rounded to nearest. Values outside the range are clamped first:
// 200 is taken as 150 and gives 98304, and -5 gives 0.
pa_volume_t volumeOf(int percent)
{
    return pa_volume_t(
        (std::uint64_t(std::clamp(percent, 0, SinkVolume::kMaxPercent)) * PA_VOLUME_NORM + 50) / 100);
}

void onSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<int*>(userdata) = success;
}

// Under the lock: asks the server for a change and waits for its answer.
template <class Request> HRESULT change(PulseContext& pulse, Request request)
{
    if (!pulse.alive())
        return SPERR_NO_AUDIO_SERVER;
    int success = 0;
    // A failed wait has two causes, so the connection is looked at again: if it is still up, the
    // request itself failed or timed out, otherwise the server went away meanwhile.
    if (!pulse.waitFor(request(&onSuccess, &success), {}, kRequestTimeoutMs))
        return pulse.alive() ? E_FAIL : SPERR_NO_AUDIO_SERVER;
    return success ? S_OK : SPERR_NOT_FOUND;
}
} // namespace

struct SinkVolume::Impl {
    std::shared_ptr<PulseContext> pulse;
    std::string sink;
    // Empty until open has had its first answer, so that answer fills the state without a call to
    // the listener.
    Listener listener;
    // Kept by the main loop thread, under the lock.
    uint32_t index = PA_INVALID_INDEX;
    // Kept per channel, not just as a percentage, because setPercent scales it to preserve the
    // balance.
    pa_cvolume volume{};
    State state;
    bool found = false;
    int watcher = 0;
    // Queries started by request(), each holding a reference so that the destructor can still
    // cancel it.
    std::vector<pa_operation*> pending;

    // Called with the sink's details and then once more with eol set. That last call wakes the
    // wait in open; if it comes without details before it, found stays false.
    static void onInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        if (eol || !info) {
            self->pulse->signal();
            return;
        }
        self->found = true;
        self->index = info->index;
        self->volume = info->volume;
        self->state.percent = percentOf(pa_cvolume_max(&info->volume));
        self->state.muted = info->mute != 0;
        if (self->listener)
            self->listener(self->state);
    }

    // Under the lock.
    void request()
    {
        // Finished queries are released here, so the list does not grow with every change of the
        // sink. Running ones must stay for the destructor.
        std::erase_if(pending, [](pa_operation* op) {
            if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                return false;
            pa_operation_unref(op);
            return true;
        });
        if (pa_operation* op =
                pa_context_get_sink_info_by_name(pulse->context(), sink.c_str(), &Impl::onInfo, this))
            pending.push_back(op);
    }
};

SinkVolume::SinkVolume(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

HRESULT SinkVolume::open(const std::string& sinkName, Listener listener, std::unique_ptr<SinkVolume>* out)
{
    if (!out)
        return E_POINTER;
    out->reset();
    auto impl = std::make_unique<Impl>();
    const HRESULT hr = PulseContext::shared(&impl->pulse);
    if (Failed(hr))
        return hr;
    impl->sink = sinkName;
    // Declared after impl, so an early return unlocks before impl drops its reference to the
    // context.
    PulseLock lock(*impl->pulse);
    Impl* raw = impl.get();
    const bool answered = impl->pulse->waitFor(
        pa_context_get_sink_info_by_name(impl->pulse->context(), sinkName.c_str(), &Impl::onInfo, raw), {},
        kRequestTimeoutMs);
    if (!answered)
        return impl->pulse->alive() ? SPERR_NOT_FOUND : SPERR_NO_AUDIO_SERVER;
    if (!impl->found)
        return SPERR_NOT_FOUND;
    impl->listener = std::move(listener);
    // The watcher hears about other sinks too, hence the index test. It captures the bare Impl
    // pointer, which stays valid when the unique_ptr is moved into the new object.
    impl->watcher = impl->pulse->addSinkWatcher([raw](uint32_t index) {
        if (index == raw->index)
            raw->request();
    });
    out->reset(new SinkVolume(std::move(impl)));
    return S_OK;
}

bool SinkVolume::available(const std::string& sinkName)
{
    std::unique_ptr<SinkVolume> probe;
    return !sinkName.empty() && Succeeded(open(sinkName, nullptr, &probe));
}

SinkVolume::~SinkVolume()
{
    PulseLock lock(*d->pulse);
    d->pulse->removeSinkWatcher(d->watcher);
    // No answer may reach this object once it is gone.
    for (pa_operation* op : d->pending) {
        pa_operation_cancel(op);
        pa_operation_unref(op);
    }
}

SinkVolume::State SinkVolume::state() const
{
    PulseLock lock(*d->pulse);
    return d->state;
}

HRESULT SinkVolume::setPercent(int percent)
{
    PulseLock lock(*d->pulse);
    // Scaling works on a copy. The stored volume and state change only when the server reports the
    // sink again through onInfo.
    pa_cvolume volume = d->volume;
    if (!pa_cvolume_valid(&volume))
        pa_cvolume_set(&volume, 2, PA_VOLUME_NORM);
    // Scaling sets the loudest channel to the wanted volume and the others in proportion: channels
    // at 100% and 50% become 80% and 40% for a percent of 80.
    pa_cvolume_scale(&volume, volumeOf(percent));
    qCDebug(lcAudio, "sink %s: volume %d%%", d->sink.c_str(), percent);
    return change(*d->pulse, [&](pa_context_success_cb_t cb, void* userdata) {
        return pa_context_set_sink_volume_by_name(d->pulse->context(), d->sink.c_str(), &volume, cb,
                                                  userdata);
    });
}

HRESULT SinkVolume::setMuted(bool muted)
{
    PulseLock lock(*d->pulse);
    return change(*d->pulse, [&](pa_context_success_cb_t cb, void* userdata) {
        return pa_context_set_sink_mute_by_name(d->pulse->context(), d->sink.c_str(), muted ? 1 : 0, cb,
                                                userdata);
    });
}
