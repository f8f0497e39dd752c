// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <functional>
#include <memory>
#include <string>

class PulseContext;

// The volume and mute of one sound server sink, changed at once, and the
// changes any program makes to them reported while the object lives.
class SinkVolume {
public:
    struct State {
        int percent = 0; // the loudest channel, on the server's scale (100 = normal)
        bool muted = false;
        bool operator==(const State&) const = default;
    };
    // Called on the sound server's thread whenever the sink's state arrives.
    using Listener = std::function<void(const State& state)>;

    static constexpr int kMaxPercent = 150;

    // SPERR_NO_AUDIO_SERVER when no server answers, SPERR_NOT_FOUND when it has no such sink.
    static HRESULT open(const std::string& sinkName, Listener listener, std::unique_ptr<SinkVolume>* out);
    // Whether open would succeed now.
    static bool available(const std::string& sinkName);
    ~SinkVolume();
    SinkVolume(const SinkVolume&) = delete;
    SinkVolume& operator=(const SinkVolume&) = delete;

    State state() const;
    // 0..kMaxPercent, the channels keeping their balance; done when it returns.
    HRESULT setPercent(int percent);
    HRESULT setMuted(bool muted);

private:
    struct Impl;
    explicit SinkVolume(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
