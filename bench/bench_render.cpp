// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering into a WAV file against the engines' own programs on the same
// 300 lines: orvel-cli read against espeak-ng -f -w (English), espeak-ng -v ja
// given the katakana orvel-cli reading prints (Japanese) and flite -f -o
// (slt). The two run in turn, ours then theirs, and each pair gives a ratio
// of CPU time and of wall time; the medians and ranges of those are printed.
// With lexicon: what a user lexicon of 100,000 words adds to the start of a
// reading of 10 lines (its index made beforehand, as the first reading after
// a change makes it), paired with the same reading without one.
//   build/bench/bench_render [--runs N] [--only english|japanese|flite|lexicon]
#include "ChildRun.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Times {
    double cpu = 0;
    double wall = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs a program with its output into a file (or thrown away) and takes the
// CPU time the system counted for it and the wall time.
Times run(const std::vector<std::string>& args, const std::string& output = "/dev/null")
{
    const ChildRun r = runChild(args, output);
    return Times{r.cpu, r.wall, double(r.peakKb) / 1024, r.ok};
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spreadOf(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bench texts, repeated to `count` lines.
void writeLines(const std::string& from, const std::string& to, std::size_t count = 300)
{
    std::vector<std::string> lines;
    std::istringstream in(readAll(from));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    std::ofstream out(to, std::ios::binary);
    for (std::size_t i = 0; i < count && !lines.empty(); ++i)
        out << lines[i % lines.size()] << '\n';
}

struct Case {
    std::string name;
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
};

bool measure(const Case& c, int runs)
{
    // One warm-up each: the files the programs read are in memory for all.
    if (!run(c.ours).ok || !run(c.theirs).ok) {
        std::printf("%s: a program failed (%s or %s)\n", c.name.c_str(), c.ours[0].c_str(),
                    c.theirs[0].c_str());
        return false;
    }
    std::vector<double> ourCpu, theirCpu, ourWall, theirWall, cpuRatio, wallRatio;
    for (int i = 0; i < runs; ++i) {
        const Times a = run(c.ours);
        const Times b = run(c.theirs);
        if (!a.ok || !b.ok || b.cpu <= 0 || b.wall <= 0)
            continue;
        ourCpu.push_back(a.cpu);
        theirCpu.push_back(b.cpu);
        ourWall.push_back(a.wall);
        theirWall.push_back(b.wall);
        cpuRatio.push_back(a.cpu / b.cpu);
        wallRatio.push_back(a.wall / b.wall);
    }
    const auto row = [](const char* what, const std::vector<double>& v, const char* unit) {
        const Spread s = spreadOf(v);
        std::printf("  %-22s median %7.3f%s  range %7.3f - %7.3f\n", what, s.median, unit, s.min, s.max);
    };
    std::printf("%s (%zu pairs)\n", c.name.c_str(), cpuRatio.size());
    std::printf("  ours:   %s\n  theirs: %s\n", c.ours[0].c_str(), c.theirs[0].c_str());
    row("cpu, ours", ourCpu, " s");
    row("cpu, theirs", theirCpu, " s");
    row("wall, ours", ourWall, " s");
    row("wall, theirs", theirWall, " s");
    row("ratio cpu", cpuRatio, "  ");
    row("ratio wall", wallRatio, "  ");
    return !cpuRatio.empty();
}

// A user lexicon of 100,000 words in folder/orvel/lexicon.txt.
void writeLargeLexicon(const std::string& folder)
{
    static const char* const kana[] = {"ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ"};
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/orvel").c_str(), 0700);
    std::ofstream out(folder + "/orvel/lexicon.txt", std::ios::binary);
    out << "orvel-lexicon 1\n";
    for (int i = 0; i < 100000; ++i) {
        out << "411\t1000\t語" << i << "\t";
        for (int n = i + 1; n > 0; n /= 10)
            out << kana[n % 10];
        out << "\n";
    }
}

bool measureLexicon(const std::string& dir, const std::vector<std::string>& reading, int runs)
{
    writeLargeLexicon(dir + "/large");
    mkdir((dir + "/none").c_str(), 0700);
    const auto with = [&](const std::string& data) {
        std::vector<std::string> args = {"env", "XDG_DATA_HOME=" + dir + "/" + data};
        args.insert(args.end(), reading.begin(), reading.end());
        return args;
    };
    // The first reading makes the index; a warm-up for the other.
    if (!run(with("large")).ok || !run(with("none")).ok)
        return false;
    std::vector<double> cpu, wall, peak;
    for (int i = 0; i < runs; ++i) {
        const Times a = run(with("large"));
        const Times b = run(with("none"));
        if (!a.ok || !b.ok)
            continue;
        cpu.push_back(a.cpu - b.cpu);
        wall.push_back(a.wall - b.wall);
        peak.push_back(a.peakMb - b.peakMb);
    }
    std::printf("lexicon (%zu pairs): a user lexicon of 100,000 words at the start of a 10-line reading\n",
                cpu.size());
    for (const auto& [what, v, unit] :
         {std::tuple{"cpu added", cpu, " s "}, std::tuple{"wall added", wall, " s "},
          std::tuple{"peak memory added", peak, " MB"}}) {
        const Spread s = spreadOf(v);
        std::printf("  %-22s median %7.3f%s range %7.3f - %7.3f\n", what, s.median, unit, s.min, s.max);
    }
    return !cpu.empty();
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::clamp(std::atoi(argv[++i]), 1, 100);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_render [--runs N] [--only english|japanese|flite]\n");
            return 1;
        }
    }
    char folderTemplate[] = "/tmp/orvel-bench-render-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::string dir = folderTemplate;
    const std::string cli = ORVEL_CLI;
    const std::string data = ORVEL_BENCH_DATA;

    writeLines(data + "/english.txt", dir + "/english.txt");
    writeLines(data + "/japanese-kana.txt", dir + "/japanese.txt");
    // eSpeak NG is given what Orvel's front end gives it for the same lines.
    run({cli, "reading", "--file", dir + "/japanese.txt"}, dir + "/katakana.txt");
    const auto settings = [&](const std::string& name, const std::string& voice) {
        std::ofstream(dir + "/" + name, std::ios::binary) << "[Voice]\r\nVOICE1=" << voice << "\r\n";
        return dir + "/" + name;
    };
    const auto ours = [&](const std::string& text, const std::string& ini) {
        return std::vector<std::string>{cli, "read",  dir + "/" + text,  "--settings",
                                        ini, "--wav", dir + "/ours.wav", "--yes"};
    };
    const std::vector<Case> cases = {
        {"english",
         ours("english.txt", settings("en.ini", "eSpeak NG English (America)")),
         {"espeak-ng", "-v", "en-us", "-f", dir + "/english.txt", "-w", dir + "/theirs.wav"}},
        {"japanese",
         ours("japanese.txt", settings("ja.ini", "eSpeak NG Japanese")),
         {"espeak-ng", "-v", "ja", "-f", dir + "/katakana.txt", "-w", dir + "/theirs.wav"}},
        {"flite",
         ours("english.txt", settings("slt.ini", "Flite slt (US English, Female)")),
         {"flite", "-voice", "slt", "-f", dir + "/english.txt", "-o", dir + "/theirs.wav"}},
    };
    std::printf("300 lines into a WAV file, %d pairs each (ratio = ours / theirs)\n", runs);
    bool ok = true;
    for (const Case& c : cases)
        if (only.empty() || only == c.name)
            ok = measure(c, runs) && ok;
    if (only.empty() || only == "lexicon") {
        writeLines(data + "/japanese-kana.txt", dir + "/ten.txt", 10);
        ok = measureLexicon(dir, ours("ten.txt", settings("ja.ini", "eSpeak NG Japanese")), runs) && ok;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
