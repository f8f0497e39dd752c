// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/FormatConverter.h"

#include "speech/core/SpTypes.h"

#include <soxr.h>

#include <bit>
#include <vector>

// Turns an engine's 16-bit mono samples into the bytes of the chosen format, resampling first and
// then setting width and channels. FormatConverter::process() sends samples through run() if there
// is a resampler and straight to store() if not; run() hands each resampled piece to store(),
// which appends to the caller's string. The resampler keeps state between calls, so the pieces of
// an utterance must come in order, with flush() at the end to fetch the tail and clear the state
// for the next.
class FormatConverterImpl {
public:
    FormatConverterImpl(int inputRate, int formatType)
        : inRate(inputRate), outRate(SpAudioFormat::samplesPerSec(formatType)),
          bits(SpAudioFormat::bitsPerSample(formatType)), channels(SpAudioFormat::channels(formatType))
    {
        if (outRate <= 0) {
            // An invalid type: pass the engine's samples through unchanged.
            outRate = inRate;
            // Together with the equal rates this means no resampler and, on a little-endian
            // machine, store()'s plain copy.
            bits = 16;
            channels = 1;
        }
        if (inRate != outRate && inRate > 0) {
            soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
            // No dither keeps the output independent of how the input is chunked.
            io.flags |= SOXR_NO_DITHER;
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            soxr_error_t error = nullptr;
            // One channel whatever the output has: the samples are still mono here, and store()
            // repeats them for each channel afterwards.
            resampler = soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr);
            if (error)
                resampler = nullptr;
        }
    }
    ~FormatConverterImpl()
    {
        if (resampler)
            soxr_delete(resampler);
    }

    // Converts resampled 16-bit mono samples to the output width and channels.
    // The usual case, 16-bit mono, is the samples' own bytes: one copy.
    void store(const std::int16_t* samples, std::size_t count, std::string* out) const
    {
        if (count == 0)
            return;
        // The output is little-endian, so the plain copy is right only where memory has the same
        // order.
        if (bits == 16 && channels == 1 && std::endian::native == std::endian::little) {
            out->append(reinterpret_cast<const char*>(samples), count * sizeof(std::int16_t));
            return;
        }
        const std::size_t frameBytes = std::size_t(bits / 8) * std::size_t(channels);
        const std::size_t start = out->size();
        // Grown once for the whole block and filled from start on, so what the string already held
        // stays in front. 100 samples as 16-bit stereo add 400 bytes.
        out->resize(start + count * frameBytes);
        auto* p = reinterpret_cast<unsigned char*>(out->data() + start);
        if (bits == 8) {
            for (std::size_t i = 0; i < count; ++i) {
                // Keeps the high byte and moves the centre to 128: -32768 becomes 0, 0 becomes 128
                // and 32767 becomes 255.
                const auto byte = static_cast<unsigned char>((samples[i] >> 8) + 128);
                for (int c = 0; c < channels; ++c)
                    *p++ = byte;
            }
            return;
        }
        // Writes the low byte first on any machine and repeats the sample for each channel: 0x1234
        // in stereo gives 34 12 34 12 (hex).
        for (std::size_t i = 0; i < count; ++i) {
            const auto u = static_cast<std::uint16_t>(samples[i]);
            for (int c = 0; c < channels; ++c) {
                *p++ = static_cast<unsigned char>(u & 0xff);
                *p++ = static_cast<unsigned char>(u >> 8);
            }
        }
    }

    // Needs a resampler. It goes round until soxr has taken all the input and given out what is
    // ready, since one call may do only part of either.
    void run(const std::int16_t* samples, std::size_t count, std::string* out)
    {
        // in == nullptr asks soxr for what it holds back.
        const bool flushing = samples == nullptr;
        std::size_t offset = 0;
        for (;;) {
            // Sized for the input still left plus a reserve: 1000 samples from 22050 to 44100 Hz
            // ask for 2064.
            const std::size_t want =
                flushing ? 4096 : std::size_t((double(count - offset) * outRate) / inRate) + 64;
            buffer.resize(want);
            std::size_t used = 0;
            std::size_t done = 0;
            const soxr_error_t error =
                soxr_process(resampler, flushing ? nullptr : samples + offset, flushing ? 0 : count - offset,
                             &used, buffer.data(), want, &done);
            if (error)
                return;
            store(buffer.data(), done, out);
            offset += used;
            // A full buffer may mean that more is waiting, so taking all the input is not enough
            // to stop. A flush ends only when a call gives nothing.
            if (flushing ? done == 0 : (offset >= count && done < want))
                return;
        }
    }

    int inRate;
    int outRate;
    int bits;
    int channels;
    soxr_t resampler = nullptr;
    std::vector<std::int16_t> buffer;
};

FormatConverter::FormatConverter(int inputRate, int formatType)
    : d(std::make_unique<FormatConverterImpl>(inputRate, formatType))
{
}

FormatConverter::~FormatConverter() = default;

void FormatConverter::process(const std::int16_t* samples, std::size_t count, std::string* out)
{
    // A null pointer must not get through to run(), which would take it as a request to flush.
    if (!out || !samples || count == 0)
        return;
    if (d->resampler)
        d->run(samples, count, out);
    else
        d->store(samples, count, out);
}

void FormatConverter::flush(std::string* out)
{
    // Without a resampler nothing is held back, so there is nothing to append.
    if (!out || !d->resampler)
        return;
    d->run(nullptr, 0, out);
    // Ready for the next utterance with the same settings.
    soxr_clear(d->resampler);
}
