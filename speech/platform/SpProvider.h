// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/AudioOutput.h"
#include "speech/core/Engine.h"
#include "speech/core/SpTypes.h"

#include <memory>
#include <string>

enum class SpObjectKind { Voice, FileStream };

// What voice objects and file streams are made of: the engines that speak a
// voice and the device outputs. The standard provider hands out the real ones;
// a program or a test may hand in another.
class SpProvider {
public:
    virtual ~SpProvider() = default;

    // Asked before an object of the kind is created; a failure is the creation's result.
    virtual HRESULT beginCreate(SpObjectKind kind);
    // The engine that speaks a voice token; nullptr for tokens that are no voice.
    virtual std::shared_ptr<SpeechEngine> engineFor(const SpTokenPtr& voice);
    // A playback stream on a sink (empty: the server's default sink).
    virtual HRESULT openDevice(const std::string& sinkName, int formatType,
                               std::unique_ptr<AudioOutput>* out);

    // The real engines and the sound server.
    static std::shared_ptr<SpProvider> standard();
};
