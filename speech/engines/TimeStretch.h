// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/Engine.h"

#include <cstddef>
#include <cstdint>

struct sonicStreamStruct;

// Changes the speed of a 16-bit mono stream without changing its pitch, or
// its pitch without changing its speed, for engines that cannot do it.
class TimeStretch {
public:
    // speed > 1 is faster (shorter), < 1 slower; pitch > 1 higher.
    TimeStretch(int sampleRate, float speed, float pitch = 1.f);
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    // Feeds samples and passes whatever is ready on; false when the sink cancelled.
    bool write(const std::int16_t* samples, std::size_t count, const PcmSink& sink);
    // Passes on what is held back at the end of an utterance.
    bool flush(const PcmSink& sink);

private:
    bool drain(const PcmSink& sink);

    sonicStreamStruct* m_stream = nullptr;
};

// The speed factor of a platform rate -10..10: a third to three times normal.
double speedForRate(int rate);
