// SPDX-License-Identifier: GPL-3.0-or-later
// Memory and time of one very long line spoken into a WAV file: a text line
// of many kilobytes, or a line of minute-long silence tags. Each run is a
// process of its own, so the peak resident size belongs to that line alone.
//
//   bench_longline text <kilobytes> [voice id]
//   bench_longline silence <tags>
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sndfile.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ORVEL_BENCH_DATA
// Used when the build names no data folder. It has to be a string literal, because longText joins
// it to the file name at compile time.
#define ORVEL_BENCH_DATA "."
#endif

namespace {

// The highest resident size so far, in kilobytes on Linux. It never falls, so a later reading
// includes every earlier peak.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sentences of the English sample, repeated on one line up to the size asked for.
QString longText(long kilobytes)
{
    QFile file(QStringLiteral(ORVEL_BENCH_DATA "/english.txt"));
    QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    // simplified() turns line breaks into single spaces, which keeps the text on one line, and
    // trims the ends, so one space is put back between repeats. Without the file the fixed
    // sentence is used.
    if (file.open(QIODevice::ReadOnly))
        sample = QString::fromUtf8(file.readAll()).simplified() + u' ';
    QString text;
    // Counts UTF-16 units, not bytes: 64 asks for 65,536 characters, which take 128 KB in memory.
    const qsizetype size = qsizetype(kilobytes) * 1024;
    text.reserve(size + sample.size());
    while (text.size() < size)
        text += sample;
    // The loop stops at or past the size, so the rest is cut, even within a word: for 1 KB the
    // 45-character sentence goes in 23 times, making 1,035, and 11 are dropped.
    text.truncate(size);
    return text;
}

// Ten tags make ten minutes of silence from a short line; the closing word gives the voice
// something to say after them.
QString silenceTags(long count)
{
    const QString tag = QStringLiteral("<silence msec=\"60000\"/>");
    QString text;
    text.reserve(tag.size() * count + 8);
    for (long i = 0; i < count; ++i)
        text += tag;
    return text + QStringLiteral("end");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || (std::strcmp(argv[1], "text") != 0 && std::strcmp(argv[1], "silence") != 0)) {
        std::fprintf(stderr, "usage: %s text <kilobytes> [voice id] | silence <tags>\n", argv[0]);
        return 2;
    }
    const bool silence = std::strcmp(argv[1], "silence") == 0;
    const long amount = std::strtol(argv[2], nullptr, 10);
    const QString voiceId = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("espeak-ng/en-us");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));

    const QString text = silence ? silenceTags(amount) : longText(amount);
    // Taken once the text exists, so that the text's own memory can be told from what speaking
    // adds.
    const long before = peakKilobytes();

    std::unique_ptr<SpVoice> voice;
    std::shared_ptr<SpFileStream> stream;
    if (Failed(SpVoice::create(&voice)) || Failed(SpFileStream::create(&stream))) {
        std::fprintf(stderr, "no voice object\n");
        return 1;
    }
    SpObjectTokens voices;
    voice->GetVoices(QString(), QString(), &voices);
    // An id that matches no voice leaves the current one in place; the report prints the voice
    // really used.
    for (const SpTokenPtr& token : voices.items()) {
        if (token->Id() == voiceId)
            voice->putref_Voice(token);
    }
    int type = 22;
    SpTokenPtr chosen;
    voice->get_Voice(&chosen);
    // Asks for the format of the voice chosen above, so it has to follow that choice.
    voice->GetNativeFormatType(chosen, &type);
    stream->format()->put_Type(type);
    if (Failed(stream->Open(path, SSFMCreateForWrite, false))) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    voice->putref_AudioOutputStream(stream);

    const auto start = std::chrono::steady_clock::now();
    // The tags work only when read as markup, while plain text is marked as not XML so that a "<"
    // in it stays text. Neither flag asks for asynchronous speech, so the time covers the whole
    // line.
    voice->Speak(text, silence ? SVSFIsXML : SVSFIsNotXML, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SpVoiceStatus status;
    voice->get_Status(&status);
    // Closed before the file is opened again below, so that its length is final.
    stream->Close();

    // libsndfile wants this cleared before reading. Frames count once for all channels, so 44,100
    // of them at 22,050 Hz are 2 s; the length stays 0 if the file cannot be opened.
    SF_INFO info{};
    double audio = 0;
    if (SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info)) {
        audio = double(info.frames) / info.samplerate;
        sf_close(f);
    }
    std::printf("%s %ld %s, voice %s: %.2f s to speak, result 0x%08x, WAV %.1f MB holding %.0f s of sound\n",
                silence ? "silence" : "text", amount, silence ? "tags of 60 s" : "KB",
                qPrintable(chosen ? chosen->Id() : voiceId), seconds, unsigned(status.LastHResult),
                double(QFileInfo(path).size()) / (1 << 20), audio);
    std::printf("peak resident memory: %.1f MB (%.1f MB with the text ready, before speaking)\n",
                double(peakKilobytes()) / 1024, double(before) / 1024);
    return 0;
}
