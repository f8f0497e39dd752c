#include "tests/support/WavFiles.h"

#include <QFile>

#include <cmath>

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
    return info.samplerate ? double(info.frames) / info.samplerate : -1;
}

double wavSeconds(const std::string& path)
{
    return wavSeconds(QFile::decodeName(path.c_str()));
}
