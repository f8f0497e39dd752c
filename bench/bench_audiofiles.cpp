// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the render time and size of the same 300 lines written as WAV,
// FLAC, Ogg Vorbis, Opus and MP3, and what one hour of that speech takes in
// each type. Run from the repository: build/bench/bench_audiofiles
#include <QDir>
#include <QTemporaryDir>

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Wall time of one run of a program; a negative time when it failed.
double run(const std::vector<std::string>& args)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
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
    std::printf("  %-5s %9s %9s %11s %9s %10s\n", "type", "render s", "vs WAV", "size KB", "kbit/s",
                "MB/hour");
    double wavTime = 0, hours = 0;
    for (const char* extension : {"wav", "flac", "ogg", "opus", "mp3"}) {
        const std::string out = folder + "/out." + extension;
        double best = -1;
        for (int i = 0; i < 3; ++i) {
            const double t = run({cli, "read", text, "--settings", settings, "--out", out, "--yes"});
            if (t >= 0 && (best < 0 || t < best))
                best = t;
        }
        if (best < 0) {
            std::printf("  %-5s failed\n", extension);
            continue;
        }
        struct stat st {};
        stat(out.c_str(), &st);
        if (std::string(extension) == "wav") {
            wavTime = best;
            hours = soundSeconds(out) / 3600;
        }
        const double bytes = double(st.st_size);
        std::printf("  %-5s %9.2f %9.2f %11.0f %9.1f %10.1f\n", extension, best, best / wavTime, bytes / 1024,
                    bytes * 8 / (hours * 3600) / 1000, bytes / hours / 1e6);
    }
    std::printf("  %.1f minutes of speech; target: each compressed type <= 1.3 x the WAV time\n", hours * 60);
    return 0;
}
