// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how the console reader compares with eSpeak NG's own program on a
// long text, how fast it passes over lines it does not want, and what one
// very long line costs. Run from the repository: build/bench/bench_reading
#include "ChildRun.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs a program and measures its wall time and peak memory.
Run run(const std::vector<std::string>& args)
{
    const ChildRun c = runChild(args);
    return Run{c.wall, c.peakKb, c.ok ? 0 : 1};
}

Run best(const std::vector<std::string>& args, int times)
{
    Run b;
    for (int i = 0; i < times; ++i) {
        const Run r = run(args);
        if (i == 0 || r.seconds < b.seconds)
            b = r;
    }
    return b;
}

} // namespace

int main()
{
    const std::string cli = QDir::currentPath().toStdString() + "/build/app/orvel-cli";
    if (access(cli.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "run from the repository folder after building (%s not found)\n", cli.c_str());
        return 1;
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();

    // 1. A 1,000-line English text into a WAV file, against espeak-ng itself.
    const std::string text = folder + "/english.txt";
    {
        std::ofstream out(text, std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            out << "Line " << i << " of the benchmark says something plain and ordinary.\r\n";
    }
    const std::string settings = folder + "/s.ini";
    std::ofstream(settings, std::ios::binary) << "[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n";
    const Run ours =
        best({cli, "read", text, "--settings", settings, "--wav", folder + "/ours.wav", "--yes"}, 3);
    const Run theirs = best({"espeak-ng", "-v", "en-us", "-f", text, "-w", folder + "/theirs.wav"}, 3);
    std::printf("1000-line English text into a WAV file (best of 3)\n");
    std::printf("  orvel-cli read     %7.2f s\n  espeak-ng -f -w    %7.2f s\n  ratio              %7.2f "
                "(target <= 1.2)\n",
                ours.seconds, theirs.seconds, ours.seconds / theirs.seconds);

    // 2. 100 MB of body lines while only comment lines are wanted.
    const std::string big = folder + "/big.txt";
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line = "This body line is not wanted when only comment lines are read aloud.\r\n";
        for (size_t written = 0; written < 100u * 1024 * 1024; written += line.size())
            out << line;
    }
    std::ofstream(settings, std::ios::binary) << "[File]\r\nCOMMENT=ON\r\nCOMMENT_TYPE=2\r\nIN_CMNT=//"
                                                 "\r\n[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n"
                                                 "VOICE2=eSpeak NG English (America)\r\n";
    const Run skip =
        best({cli, "read", big, "--settings", settings, "--wav", folder + "/skip.wav", "--yes"}, 2);
    const Run wc = best({"wc", "-l", big}, 2);
    std::printf("passing over 100 MB of unwanted lines (best of 2)\n");
    std::printf("  orvel-cli read     %7.2f s  %6.0f MB/s  peak %5.1f MB (target < 30 MB)\n", skip.seconds,
                100 / skip.seconds, skip.peakKb / 1024.0);
    std::printf("  wc -l              %7.2f s  ratio %.1f (target < 10)\n", wc.seconds,
                skip.seconds / wc.seconds);

    // 3. One line of 8 MB, allowed by MAX_IN_SIZE, of a comment kind that is skipped.
    const std::string huge = folder + "/huge.txt";
    std::ofstream(huge, std::ios::binary) << std::string(8u * 1024 * 1024, 'x') << "\r\n";
    std::ofstream(settings, std::ios::binary)
        << "[File]\r\nMAX_IN_SIZE=16384\r\nCOMMENT=ON\r\nCOMMENT_TYPE=2\r\nIN_CMNT=//\r\n[Voice]\r\n"
           "VOICE1=eSpeak NG English (America)\r\nVOICE2=eSpeak NG English (America)\r\n";
    const Run line =
        best({cli, "read", huge, "--settings", settings, "--wav", folder + "/huge.wav", "--yes"}, 2);
    std::printf("one 8 MB line (grown buffer, skipped)\n  orvel-cli read     %7.2f s  peak %5.1f MB\n",
                line.seconds, line.peakKb / 1024.0);
    return 0;
}
