// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <cstddef>

// Where a voice object's worker sends its sound: a device stream or a file.
// write, endUtterance and drain run on the worker thread; pause, resume and
// abort may come from any thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // The format type 4..39 the bytes are in.
    virtual int formatType() const = 0;
    // Takes bytes of the current utterance, blocking while the output cannot
    // take more (a full buffer, a paused file). S_FALSE when abort() interrupted it.
    virtual HRESULT write(const void* data, size_t bytes) = 0;
    // The utterance is complete: an output that keeps whole utterances takes it now.
    virtual HRESULT endUtterance() { return S_OK; }
    // The utterance ends without completing (cancelled or failed): what the
    // output gathered of it is dropped and whatever it held for it is let go.
    virtual void cancelUtterance() {}
    // Device: waits until everything written has been played. File: commits
    // what was written and brings the header up to date. S_FALSE when aborted.
    virtual HRESULT drain() = 0;
    // Holds the sound and continues where it stopped.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Drops what is queued and wakes a blocked write or drain.
    virtual void abort() = 0;
    // Clears the abort state so that the output can be written again.
    virtual void reset() = 0;
};
