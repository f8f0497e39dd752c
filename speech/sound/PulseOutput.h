// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/AudioOutput.h"

#include <memory>
#include <string>

class PulseOutputImpl;

// One playback stream on a sound server sink, in one of the format types 4..39.
// write and drain run on a voice object's worker thread; pause, resume and
// abort may come from any thread.
class PulseOutput : public AudioOutput {
public:
    // Empty sink name: the server's default sink. SPERR_NO_AUDIO_SERVER when
    // none is reachable.
    static HRESULT open(const std::string& sinkName, int formatType, std::unique_ptr<PulseOutput>* output);
    ~PulseOutput() override;

    int formatType() const override;
    // Queues bytes for playback, blocking while the server's buffer is full.
    // S_FALSE when abort() interrupted it; a failure code when the server went away.
    HRESULT write(const void* data, size_t bytes) override;
    // Waits until everything written has been played. S_FALSE when aborted.
    HRESULT drain() override;
    // Holds the sound within milliseconds and continues where it stopped.
    void pause() override;
    void resume() override;
    // Drops what is queued and wakes a blocked write or drain.
    void abort() override;
    // Clears the abort state so the stream can be written again.
    void reset() override;

private:
    PulseOutput();
    std::unique_ptr<PulseOutputImpl> d;
};
