// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <sndfile.h>

#include <string>
#include <vector>

// A sound file as libsndfile reads it back, as any other player would.
struct WavSound {
    bool ok = false;            // the file opened as a sound file
    SF_INFO info{};             // its header: rate, channels, frames, format
    std::vector<short> samples; // interleaved, at 16-bit scale

    // Seconds of audio; -1 when the file could not be read.
    double seconds() const { return ok && info.samplerate ? double(info.frames) / info.samplerate : -1; }
    // The loudness of all samples: speech is some hundreds, silence near 0.
    double rms() const;
};

WavSound readWav(const QString& path);
// Seconds of audio in a WAV file; -1 when it cannot be read.
double wavSeconds(const QString& path);
double wavSeconds(const std::string& path); // in the system code page

// What ffprobe, a decoder independent of libsndfile, finds in a file's content.
struct ProbedSound {
    bool ok = false;
    QString codec;      // "mp3", "opus", ...
    int sampleRate = 0; // what the decoder gives out (Opus: always 48000)
    int bitRate = 0;    // bits per second when the stream states one
    double seconds = -1;
};
ProbedSound ffprobe(const QString& path);
// The frames ffmpeg decodes from a file at its own rate, after the trims the
// file asks for; -1 when it cannot.
qint64 decodedFrames(const QString& path);
