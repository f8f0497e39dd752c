// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"
#include "speech/sound/AudioFileType.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class EncodedWriterImpl;

// Writes PCM into an open file as FLAC, Ogg Vorbis, Ogg Opus or MP3. The
// samples come in the voice's format; the encoder gets what it takes: 16-bit
// samples always, and a sample rate it supports (the nearest at or above).
class EncodedWriter {
public:
    // settled is told, on the encoder's thread, how many of the PCM bytes
    // taken are in the file (as far as the encoder lets them out) each time
    // that grows; whoever names times in the sound follows it, not dataBytes().
    using Settled = std::function<void(std::uint64_t bytes)>;
    EncodedWriter(int fd, int formatType, AudioFileType type, int quality, Settled settled = nullptr);
    ~EncodedWriter();
    EncodedWriter(const EncodedWriter&) = delete;
    EncodedWriter& operator=(const EncodedWriter&) = delete;

    HRESULT start();
    // Queues the samples for the encoder's thread. A failed write (a full
    // disk) fails a later append, and every one after it, or finish().
    HRESULT append(const void* data, std::size_t bytes);
    // Hands the encoder the rest and completes the file.
    HRESULT finish();

    // PCM bytes taken in the voice's format.
    std::uint64_t dataBytes() const;
    // The rate the encoder writes at.
    static int fileRate(AudioFileType type, int samplesPerSec);

private:
    std::unique_ptr<EncodedWriterImpl> d;
};
