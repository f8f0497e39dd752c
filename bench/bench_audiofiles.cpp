// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the render time and size of the same 300 lines written as WAV,
// FLAC, Ogg Vorbis, Opus and MP3, and what one hour of that speech takes in
// each type. Then the encoders alone on the WAV rendering's samples: one
// stream is encoded on one thread, so a render into a type can take no less
// wall time than its encoder alone. Run from the repository:
//   build/bench/bench_audiofiles
#include "ChildRun.h"
#include "speech/sound/EncodedWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <sndfile.h>

#include <algorithm>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double wall = -1; // negative when the program failed
    double cpu = 0;   // user and system time of all its threads
};

// One run of a program. On a machine shared with other work the processor
// time says more than the wall time: it is what the encoders add.
Run run(const std::vector<std::string>& args)
{
    const ChildRun c = runChild(args);
    return Run{c.ok ? c.wall : -1, c.cpu};
}

double soundSeconds(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return -1;
    sf_close(f);
    return info.samplerate ? double(info.frames) / info.samplerate : -1;
}

// The encoder alone: the samples of a WAV file (22 kHz 16-bit mono) through
// the writer a reading uses, handed over a line's worth (about 3 s) at a time.
Run encodeAlone(const std::string& wav, AudioFileType type, const std::string& out)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<short> samples(std::size_t(info.frames));
    sf_read_short(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    bool ok;
    {
        EncodedWriter writer(fd, 22, type, kDefaultAudioQuality);
        ok = Succeeded(writer.start());
        const std::size_t line = 3 * 22050;
        for (std::size_t at = 0; ok && at < samples.size(); at += line)
            ok = Succeeded(writer.append(samples.data() + at, 2 * std::min(line, samples.size() - at)));
        ok = Succeeded(writer.finish()) && ok;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    ::close(fd);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    return Run{ok ? wall : -1, cpu};
}

} // namespace

int main()
{
    const std::string cli = QDir::currentPath().toStdString() + "/build/app/orvel-cli";
    const std::string source = QDir::currentPath().toStdString() + "/bench/data/english.txt";
    if (access(cli.c_str(), X_OK) != 0 || access(source.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "run from the repository folder after building (%s not found)\n", cli.c_str());
        return 1;
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // The 100 lines of bench/data/english.txt three times over.
    const std::string text = folder + "/english.txt";
    {
        std::ifstream in(source, std::ios::binary);
        const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(text, std::ios::binary) << lines << lines << lines;
    }
    const std::string settings = folder + "/s.ini";
    std::ofstream(settings, std::ios::binary) << "[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n";

    std::printf("300 lines of English (eSpeak NG, 22 kHz 16-bit mono) into each type, best of 3,\n"
                "quality 3 (the default)\n");
    std::printf("  %-5s %8s %7s %8s %7s %9s %8s %8s\n", "type", "wall s", "vs WAV", "cpu s", "vs WAV",
                "size KB", "kbit/s", "MB/hour");
    Run wav;
    double hours = 0;
    for (const char* extension : {"wav", "flac", "ogg", "opus", "mp3"}) {
        const std::string out = folder + "/out." + extension;
        Run best;
        for (int i = 0; i < 3; ++i) {
            const Run r = run({cli, "read", text, "--settings", settings, "--out", out, "--yes"});
            if (r.wall >= 0 && (best.wall < 0 || r.wall < best.wall))
                best.wall = r.wall;
            if (r.wall >= 0 && (best.cpu == 0 || r.cpu < best.cpu))
                best.cpu = r.cpu;
        }
        if (best.wall < 0) {
            std::printf("  %-5s failed\n", extension);
            continue;
        }
        struct stat st {};
        stat(out.c_str(), &st);
        if (std::string(extension) == "wav") {
            wav = best;
            hours = soundSeconds(out) / 3600;
        }
        const double bytes = double(st.st_size);
        std::printf("  %-5s %8.2f %7.2f %8.2f %7.2f %9.0f %8.1f %8.1f\n", extension, best.wall,
                    best.wall / wav.wall, best.cpu, best.cpu / wav.cpu, bytes / 1024,
                    bytes * 8 / (hours * 3600) / 1000, bytes / hours / 1e6);
    }
    std::printf("  %.1f minutes of speech; target: each compressed type <= 1.3 x the WAV time\n", hours * 60);

    std::printf("\nThe encoders alone on the WAV rendering's samples, best of 3\n");
    std::printf("  %-5s %8s %14s\n", "type", "wall s", "x WAV render");
    const std::pair<const char*, AudioFileType> types[] = {{"flac", AudioFileType::Flac},
                                                           {"ogg", AudioFileType::Vorbis},
                                                           {"opus", AudioFileType::Opus},
                                                           {"mp3", AudioFileType::Mp3}};
    for (const auto& [extension, type] : types) {
        double best = -1;
        for (int i = 0; i < 3; ++i) {
            const Run r = encodeAlone(folder + "/out.wav", type, folder + "/alone." + extension);
            if (r.wall >= 0 && (best < 0 || r.wall < best))
                best = r.wall;
        }
        if (best < 0)
            std::printf("  %-5s failed\n", extension);
        else
            std::printf("  %-5s %8.2f %14.2f\n", extension, best, best / wav.wall);
    }
    return 0;
}
