// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what reading a huge settings file and over-long input lines costs,
// and what judging the character set of a text on its first 64 KB costs:
// wall time and peak memory of each case, run in a child process of its own.
// Run: build/bench/bench_input
#include "base/CodePage.h"
#include "base/Msg.h"
#include "reading/File.h"
#include "settings/Ini.h"

#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the case in a child, so that its peak memory is its own; a case that
// has not ended after limitSeconds is stopped.
void measure(const char* name, const std::function<std::string()>& work, unsigned limitSeconds = 20)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(limitSeconds);
        const std::string result = work();
        std::printf("%-44s %s\n", name, result.c_str());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFSIGNALED(status))
        std::printf("%-44s stopped by signal %d\n", name, WTERMSIG(status));
    std::printf("%-44s %8.3f s  peak %8ld KB\n", "", seconds, usage.ru_maxrss);
}

// Reads lines until the end, a failure or the first line over the limit.
std::string readInput(const std::string& path, int maxInSize)
{
    CStderrPresenter presenter;
    CMsg msg(&presenter);
    CIni ini(&msg);
    ini.MAX_IN_SIZE = maxInSize;
    CFileIn in(&ini, &msg);
    if (!in.Open(path))
        return "open failed";
    const std::uint64_t limit = std::uint32_t(maxInSize) * 1024u;
    std::uint64_t longest = 0;
    while (in.ReadLine() && !in.AtEnd) {
        longest = std::max<std::uint64_t>(longest, in.LineLength);
        if (in.LineLength > limit)
            return "line " + std::to_string(in.LineCount) + " over the limit (" +
                   std::to_string(in.LineLength) + " bytes delivered)";
    }
    return std::to_string(in.LineCount) + " lines, longest " + std::to_string(longest) + " bytes";
}

// Judges the character set of the first 64 KB of a text made of line, as the
// reader does at the first line, rounds times; the time of one judgement.
std::string judge(const std::string& line, int rounds)
{
    std::string sample;
    while (sample.size() < 64 * 1024)
        sample += line;
    sample.resize(64 * 1024);
    std::string encoding;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        encoding = CodePage::textEncodingOf(sample.data(), sample.size());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char result[96];
    std::snprintf(result, sizeof result, "%.3f ms each (%s)", ms / rounds,
                  encoding.empty() ? "system code page" : encoding.c_str());
    return result;
}

// The first line of a text of 1 MB whose first 64 KB are judged.
std::string firstLine(const std::string& path)
{
    CStderrPresenter presenter;
    CMsg msg(&presenter);
    CIni ini(&msg);
    CFileIn in(&ini, &msg);
    const auto start = std::chrono::steady_clock::now();
    if (!in.Open(path) || !in.ReadLine())
        return "failed";
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char result[96];
    std::snprintf(result, sizeof result, "%.3f ms to the first line (%s)", ms,
                  in.Encoding.empty() ? "system code page" : in.Encoding.c_str());
    return result;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();

    // 1. A 10 MB settings file of empty lines: read it, then save over it.
    const std::string settings = folder + "/empty-lines.ini";
    {
        std::ofstream out(settings, std::ios::binary);
        std::string lines;
        for (int i = 0; i < (1 << 19); ++i)
            lines += "\r\n";
        for (int i = 0; i < 10; ++i)
            out << lines;
        out << "[Voice]\r\nVOLUME1=40\r\n";
    }
    measure("settings: read 10 MB of empty lines", [&] {
        CIni ini(nullptr);
        const bool ok = ini.ReadIni(settings);
        return std::string(ok ? "read" : "failed") + ", VOLUME1=" + std::to_string(ini.VOLUME1);
    });
    measure("settings: write over 10 MB of empty lines", [&] {
        CIni ini(nullptr);
        return std::string(ini.WriteIni(settings) ? "written" : "failed");
    });

    // 2. Input lines: 1 MB allowed, then lines far over the 4 KB limit.
    const std::string megabyte = folder + "/megabyte-line.txt";
    std::ofstream(megabyte, std::ios::binary) << std::string(1 << 20, 'x') << "\r\nend\r\n";
    measure("input: a 1 MB line, MAX_IN_SIZE=2048", [&] { return readInput(megabyte, 2048); });
    const std::string sparse = folder + "/sparse.txt";
    std::ofstream(sparse, std::ios::binary) << "first\r\n";
    if (truncate(sparse.c_str(), 128L << 20) != 0)
        return 1;
    measure("input: a 128 MB sparse line, MAX_IN_SIZE=4", [&] { return readInput(sparse, 4); });
    measure(
        "input: /dev/zero, MAX_IN_SIZE=4 (5 s at most)", [&] { return readInput("/dev/zero", 4); }, 5);

    // 3. The character set of 64 KB, on a UTF-8 system: the cost each reading pays once.
    CodePage::set("UTF-8");
    const std::string utf8 = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n";
    const std::string sjis = CodePage::fromSystemTo("CP932", utf8);
    const std::string euc =
        CodePage::fromSystemTo("EUC-JP", "アイウエオ カキクケコ きょうは いい てんきです。\r\n");
    measure("encoding: 64 KB of ASCII", [&] { return judge("The quick brown fox jumps.\r\n", 200); });
    measure("encoding: 64 KB of UTF-8 Japanese", [&] { return judge(utf8, 200); });
    measure("encoding: 64 KB of Shift-JIS", [&] { return judge(sjis, 200); });
    measure("encoding: 64 KB of EUC-JP kana (valid CP932)", [&] { return judge(euc, 200); });
    const std::string sjisFile = folder + "/sjis.txt";
    {
        std::ofstream out(sjisFile, std::ios::binary);
        for (std::size_t size = 0; size < (1 << 20); size += sjis.size())
            out << sjis;
    }
    measure("encoding: open a 1 MB Shift-JIS text", [&] { return firstLine(sjisFile); });
    return 0;
}
