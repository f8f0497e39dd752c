// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/WavFiles.h"

#include <QFile>
#include <QProcess>

#include <cmath>

// Measures sound files for tests in two ways: libsndfile reads samples and lengths directly, while
// the ffprobe and ffmpeg programs examine a file from outside. Failures are returned, as ok left
// unset or as -1, so the caller decides what they mean.
double WavSound::rms() const
{
    double sum = 0;
    for (short s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

WavSound readWav(const QString& path)
{
    WavSound w;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &w.info);
    if (!f)
        return w;
    w.ok = true;
    // A frame holds one sample per channel, so 100 stereo frames need room for 200 values,
    // interleaved.
    w.samples.resize(size_t(w.info.frames * w.info.channels));
    sf_read_short(f, w.samples.data(), sf_count_t(w.samples.size()));
    sf_close(f);
    return w;
}

double wavSeconds(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return -1;
    sf_close(f);
    // A sample rate of zero gives -1 instead of a division by zero.
    return info.samplerate ? double(info.frames) / info.samplerate : -1;
}

double wavSeconds(const std::string& path)
{
    return wavSeconds(QFile::decodeName(path.c_str()));
}

ProbedSound ffprobe(const QString& path)
{
    ProbedSound probed;
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,bit_rate:format=duration", "-of",
             "default=noprint_wrappers=1", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return probed;
    // Each line is key=value, so the keys may come in any order. A value that is not a number
    // turns into 0.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QString key = line.section('=', 0, 0), value = line.section('=', 1);
        if (key == "codec_name")
            probed.codec = value;
        else if (key == "sample_rate")
            probed.sampleRate = value.toInt();
        else if (key == "bit_rate")
            probed.bitRate = value.toInt();
        else if (key == "duration")
            probed.seconds = value.toDouble();
    }
    probed.ok = !probed.codec.isEmpty() && probed.seconds > 0;
    return probed;
}

// Has ffmpeg decode to 16-bit mono on its output and counts the bytes: two make a frame, so 88200
// bytes are 44100 frames.
qint64 decodedFrames(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-"});
    if (!p.waitForStarted(30000))
        return -1;
    qint64 bytes = 0;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(30000);
        bytes += p.readAllStandardOutput().size();
    }
    // Picks up what came in between the last read and the end of the process.
    bytes += p.readAllStandardOutput().size();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? bytes / 2 : -1;
}
