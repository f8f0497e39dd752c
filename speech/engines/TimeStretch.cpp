// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/TimeStretch.h"

#include <sonic.h>

#include <algorithm>
#include <cmath>
#include <vector>

TimeStretch::TimeStretch(int sampleRate, float speed, float pitch)
    : m_stream(sonicCreateStream(sampleRate, 1))
{
    if (m_stream) {
        sonicSetSpeed(m_stream, speed);
        sonicSetPitch(m_stream, pitch);
        // Speech, not music: the higher quality setting costs more and sounds the same.
        sonicSetQuality(m_stream, 0);
    }
}

TimeStretch::~TimeStretch()
{
    if (m_stream)
        sonicDestroyStream(m_stream);
}

bool TimeStretch::write(const std::int16_t* samples, std::size_t count, const PcmSink& sink)
{
    // Without a stream the audio goes on unchanged, at its old speed and pitch; an empty write
    // counts as success and does not reach the sink.
    if (!m_stream)
        return count == 0 || sink(samples, count);
    constexpr std::size_t kBlock = 4096;
    for (std::size_t done = 0; done < count;) {
        // 10000 samples go in as 4096, 4096 and 1808. Draining after each block lets a cancelling
        // sink stop the work early and keeps the output held in the stream small.
        const std::size_t n = std::min(kBlock, count - done);
        sonicWriteShortToStream(m_stream, const_cast<short*>(samples + done), int(n));
        done += n;
        if (!drain(sink))
            return false;
    }
    return true;
}

bool TimeStretch::flush(const PcmSink& sink)
{
    if (!m_stream)
        return true;
    sonicFlushStream(m_stream);
    return drain(sink);
}

bool TimeStretch::drain(const PcmSink& sink)
{
    std::vector<short> out(4096);
    for (;;) {
        // Reads until the stream has nothing ready, which after a short write can be at once: that
        // is success, not an end.
        const int n = sonicReadShortFromStream(m_stream, out.data(), int(out.size()));
        if (n <= 0)
            return true;
        if (!sink(out.data(), std::size_t(n)))
            return false;
    }
}

double speedForRate(int rate)
{
    // Each step multiplies the speed by the same 3^0.1, about 1.12: rate 0 gives 1, rate 5 about
    // 1.73, and 15 is clamped to 10.
    return std::pow(3.0, std::clamp(rate, -10, 10) / 10.0);
}
