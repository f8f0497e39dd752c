// SPDX-License-Identifier: GPL-3.0-or-later
// Speech figures: how fast voice objects render text into a WAV file line by
// line, against the engines' own command-line programs, and how long the sound
// device stays silent between lines spoken one Speak at a time, and how soon a
// line is heard after its Speak.
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "speech/sound/AudioOutputs.h"
#include "tests/support/SoundMonitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pulse/simple.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kRatioTarget = 1.15;
constexpr double kGapTargetMs = 20.0;
constexpr int kStereo48k = 39;

double secondsOf(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<QString> readLines(const QString& path)
{
    std::vector<QString> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

// The first channel of a WAV file as 16-bit samples.
struct Sound {
    int rate = 0;
    std::vector<std::int16_t> samples;
    double seconds() const { return rate ? double(samples.size()) / rate : 0; }
};

Sound readWav(const QString& path)
{
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return sound;
    std::vector<short> frames(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    sound.rate = info.samplerate;
    sound.samples.reserve(size_t(read));
    for (sf_count_t i = 0; i < read; ++i)
        sound.samples.push_back(frames[size_t(i) * size_t(info.channels)]);
    return sound;
}

const char* describeType(int type)
{
    static std::string text;
    const int rate = SpAudioFormat::samplesPerSec(type);
    text = "type " + std::to_string(type) + " (" + std::to_string(rate) + " Hz " +
           (SpAudioFormat::channels(type) == 2 ? "stereo" : "mono") + ")";
    return text.c_str();
}

SpTokenPtr voiceById(SpVoice& voice, const QString& id)
{
    SpObjectTokens tokens;
    if (Failed(voice.GetVoices(QString(), QString(), &tokens)))
        return nullptr;
    for (const SpTokenPtr& t : tokens.items())
        if (t->Id() == id)
            return t;
    return nullptr;
}

std::unique_ptr<SpVoice> makeVoice(const QString& id)
{
    std::unique_ptr<SpVoice> voice;
    if (Failed(SpVoice::create(&voice)) || !voice) {
        std::fprintf(stderr, "cannot create a voice object\n");
        return nullptr;
    }
    const SpTokenPtr token = voiceById(*voice, id);
    if (!token || Failed(voice->putref_Voice(token))) {
        std::fprintf(stderr, "no voice %s\n", qPrintable(id));
        return nullptr;
    }
    return voice;
}

// One Speak, then WaitUntilDone polling every 10 ms as the reader does.
bool speakLine(SpVoice& voice, const QString& line)
{
    if (Failed(voice.Speak(line, SVSFlagsAsync, nullptr)))
        return false;
    bool done = false;
    for (int waited = 0; !done && waited < 60000; waited += 10)
        voice.WaitUntilDone(10, &done);
    SpVoiceStatus status;
    voice.get_Status(&status);
    return done && Succeeded(status.LastHResult);
}

// Renders lines one Speak at a time into a WAV file; wall seconds, or -1.
double renderFile(SpVoice& voice, const std::vector<QString>& lines, int type, const QString& path)
{
    std::shared_ptr<SpFileStream> stream;
    if (Failed(SpFileStream::create(&stream)))
        return -1;
    stream->format()->put_Type(type);
    const auto start = Clock::now();
    if (Failed(stream->Open(path, SSFMCreateForWrite, false)) ||
        Failed(voice.putref_AudioOutputStream(stream)))
        return -1;
    for (const QString& line : lines)
        if (!speakLine(voice, line)) {
            std::fprintf(stderr, "speaking into %s failed\n", qPrintable(path));
            return -1;
        }
    stream->Close();
    return secondsOf(Clock::now() - start);
}

// Runs a program without a shell (the arguments are never reparsed); wall seconds, or -1.
double runTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double wall = secondsOf(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        return -1;
    }
    return wall;
}

struct Case {
    const char* textName;
    QString textFile;
    QString voiceId;
    int nativeType;
    // The engine's own program rendering a text file into a WAV file.
    std::function<std::vector<std::string>(const std::string& text, const std::string& wav)> tool;
    int repeats; // eSpeak takes a fraction of a second: more runs steady its median
    int gapLines;
};

void measureSpeed(const Case& c, const QTemporaryDir& dir)
{
    const std::vector<QString> lines = readLines(c.textFile);
    std::printf("\n%s text (%zu lines), voice %s, median of %d runs\n", c.textName, lines.size(),
                qPrintable(c.voiceId), c.repeats);
    auto voice = makeVoice(c.voiceId);
    if (!voice || lines.empty())
        return;

    // Both sides load their voice data once before the clock runs.
    const QString warmText = dir.filePath("warm.txt");
    {
        QFile f(warmText);
        f.open(QIODevice::WriteOnly);
        f.write(lines.front().toUtf8() + '\n');
    }
    renderFile(*voice, {lines.front()}, c.nativeType, dir.filePath("warm-ours.wav"));
    runTool(c.tool(warmText.toStdString(), dir.filePath("warm-theirs.wav").toStdString()));

    const QString oursWav = dir.filePath("ours.wav");
    const QString stereoWav = dir.filePath("ours48.wav");
    const QString theirsWav = dir.filePath("theirs.wav");
    const std::vector<std::string> toolArgs = c.tool(c.textFile.toStdString(), theirsWav.toStdString());
    std::vector<double> ours, theirs, stereo;
    for (int r = 0; r < c.repeats; ++r) {
        // Interleaved, so that a busy moment of the machine falls on all three alike.
        ours.push_back(renderFile(*voice, lines, c.nativeType, oursWav));
        theirs.push_back(runTool(toolArgs));
        stereo.push_back(renderFile(*voice, lines, kStereo48k, stereoWav));
    }
    const auto anyFailed = [](const std::vector<double>& v) {
        return std::any_of(v.begin(), v.end(), [](double x) { return x < 0; });
    };
    if (anyFailed(ours) || anyFailed(theirs) || anyFailed(stereo)) {
        std::printf("  FAILED: a run did not complete (see above)\n");
        return;
    }

    const auto row = [](const char* what, double audio, const std::vector<double>& walls) {
        const double wall = median(walls);
        std::printf("  %-44s audio %7.2f s  wall %7.3f s [%.3f..%.3f]  RTF %.5f", what, audio, wall,
                    *std::min_element(walls.begin(), walls.end()),
                    *std::max_element(walls.begin(), walls.end()), audio > 0 ? wall / audio : 0.0);
    };
    std::string command;
    for (const std::string& a : c.tool("TEXT", "out.wav"))
        command += (command.empty() ? "" : " ") + a;
    row(command.c_str(), readWav(theirsWav).seconds(), theirs);
    std::printf("\n");
    const double theirWall = median(theirs);
    row((std::string("SpVoice, ") + describeType(c.nativeType)).c_str(), readWav(oursWav).seconds(), ours);
    const double ratio = median(ours) / theirWall;
    std::printf("  ratio %.3f (target <= %.2f: %s)\n", ratio, kRatioTarget,
                ratio <= kRatioTarget ? "met" : "MISSED");
    row((std::string("SpVoice, ") + describeType(kStereo48k)).c_str(), readWav(stereoWav).seconds(), stereo);
    std::printf("  ratio %.3f (information)\n", median(stereo) / theirWall);
}

// The `count` shortest lines, in the text's order: short lines keep the run brief.
std::vector<QString> shortestLines(const std::vector<QString>& lines, int count)
{
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return lines[a].size() < lines[b].size(); });
    order.resize(std::min(order.size(), size_t(count)));
    std::sort(order.begin(), order.end());
    std::vector<QString> picked;
    for (size_t i : order)
        picked.push_back(lines[i]);
    return picked;
}

// One line as rendered into a file: its length and the digital silence
// (exact zeros) it begins and ends with.
struct Line {
    size_t length = 0, leadZeros = 0, trailZeros = 0;
};

// The engines' pauses and the 100 ms we append are exact zeros, and the server
// passes zeros through its resampling as zeros; Flite's pauses carry a faint
// noise of a few units. Anything at or above this is a line's own sound.
constexpr int kNonZero = 2;

// The gap is read off the monitor recording alone: where the next line's audio
// begins (its first sound less its own leading zeros, known from the same line
// rendered into a file) less where this line's audio ends (its last sound plus
// its trailing zeros: the engine's and our 100 ms). Both edges pass through the
// same server and recorder, so their latency and the recorder thread's timing
// cancel out. Timestamps (WaitUntilDone's "done" against the arrival of the
// next sound) would carry the monitor's capture latency, unknown to several ms.
// A loudness threshold is no good either: soft word edges and Flite's pause
// noise cross it at different points from one rendering to the next.
void measureGaps(const Case& c, const std::string& sink, const SpTokenPtr& output, const QTemporaryDir& dir)
{
    const std::vector<QString> lines = shortestLines(readLines(c.textFile), c.gapLines + 1);
    const int rate = SpAudioFormat::samplesPerSec(c.nativeType);
    std::printf("\n%s, voice %s, %zu lines, %s\n", c.textName, qPrintable(c.voiceId), lines.size() - 1,
                describeType(c.nativeType));
    if (lines.size() < 3)
        return;

    const auto sound = [](std::int16_t s) { return std::abs(int(s)) >= kNonZero; };
    // The first line only opens the device stream; it is not measured.
    const std::vector<QString> measured(lines.begin() + 1, lines.end());
    const size_t n = measured.size();
    std::vector<Line> own;
    {
        // eSpeak's pause at the end of a line depends on the line before it
        // (up to 50 ms apart): the files are spoken in the device's order.
        auto voice = makeVoice(c.voiceId);
        if (!voice || renderFile(*voice, {lines.front()}, c.nativeType, dir.filePath("line.wav")) < 0)
            return;
        for (size_t i = 0; i < n; ++i) {
            const QString path = dir.filePath(QStringLiteral("line%1.wav").arg(i));
            if (renderFile(*voice, {measured[i]}, c.nativeType, path) < 0)
                return;
            const Sound file = readWav(path);
            const auto& s = file.samples;
            const auto first = std::find_if(s.begin(), s.end(), sound);
            if (first == s.end() || file.rate != rate) {
                std::printf("  FAILED: line %zu rendered silent or at another rate\n", i);
                return;
            }
            Line line;
            line.length = s.size();
            line.leadZeros = size_t(first - s.begin());
            line.trailZeros = size_t(std::find_if(s.rbegin(), s.rend(), sound) - s.rbegin());
            own.push_back(line);
        }
    }

    auto voice = makeVoice(c.voiceId);
    if (!voice)
        return;
    if (output && Failed(voice->putref_AudioOutput(output)))
        std::printf("  (cannot select output %s; using the default)\n", sink.c_str());
    Monitor monitor(sink, rate, size_t(rate) / 200); // 5 ms fragments
    if (!monitor.ok()) {
        std::printf("  FAILED: cannot record %s.monitor\n", sink.c_str());
        return;
    }
    if (!monitor.waitFor(size_t(rate) / 5) || !speakLine(*voice, lines.front())) {
        std::printf("  FAILED: no sound device\n");
        return;
    }
    // A line's sound cannot reach the monitor before its Speak; the previous
    // line's last sound is 100 ms older than its "done", more than the monitor lags.
    std::vector<size_t> marks;
    for (const QString& line : measured) {
        marks.push_back(monitor.count());
        if (!speakLine(*voice, line)) {
            std::printf("  FAILED: speaking on the device\n");
            return;
        }
    }
    monitor.waitFor(monitor.count() + size_t(rate) * 3 / 10);
    const std::vector<std::int16_t> heard = monitor.samples();

    std::vector<long> begins(n), ends(n);
    double worstStretch = 0; // a dropout inside a line makes it longer on the device
    for (size_t i = 0; i < n; ++i) {
        const auto from = heard.begin() + long(marks[i]);
        const auto to = i + 1 < n ? heard.begin() + long(marks[i + 1]) : heard.end();
        const auto first = std::find_if(from, to, sound);
        if (first == to) {
            std::printf("  FAILED: line %zu never reached the monitor\n", i);
            return;
        }
        begins[i] = long(first - heard.begin()) - long(own[i].leadZeros);
    }
    for (size_t i = 0; i < n; ++i) {
        // The last sound before the next line's first.
        const long limit = i + 1 < n ? begins[i + 1] + long(own[i + 1].leadZeros) : long(heard.size());
        long last = limit - 1;
        while (last > begins[i] && !sound(heard[size_t(last)]))
            --last;
        ends[i] = last + 1 + long(own[i].trailZeros);
        const double stretch = double(ends[i] - begins[i] - long(own[i].length)) / rate;
        if (std::abs(stretch) > std::abs(worstStretch))
            worstStretch = stretch;
    }
    std::vector<double> gaps, audible;
    for (size_t i = 0; i + 1 < n; ++i) {
        gaps.push_back(double(begins[i + 1] - ends[i]) * 1000 / rate);
        audible.push_back(double(begins[i + 1] - long(marks[i + 1])) * 1000 / rate);
    }

    double trail = 0, lead = 0;
    for (const Line& line : own) {
        trail += double(line.trailZeros) / rate;
        lead += double(line.leadZeros) / rate;
    }
    std::printf("  each line's own silence, not counted: trailing %.1f ms, leading %.1f ms on average\n",
                trail / double(n) * 1000, lead / double(n) * 1000);
    std::printf("  gaps ms:");
    for (double g : gaps)
        std::printf(" %.1f", g);
    // eSpeak sometimes ends the same line with 12 to 50 ms more pause than in
    // another rendering: a gap far off the others may be that. The clock view
    // below does not depend on the line's end, only on the monitor's lag.
    std::printf("\n  WaitUntilDone done -> next line's audio on the monitor, ms (plus the monitor's lag):");
    for (double a : audible)
        std::printf(" %.1f", a);
    std::printf("\n  median %.1f ms, max %.1f ms", median(audible),
                *std::max_element(audible.begin(), audible.end()));
    std::printf("\n  a line on the device against the same line in a file: worst %+.1f ms longer\n",
                worstStretch * 1000);
    const double maxGap = *std::max_element(gaps.begin(), gaps.end());
    std::printf("  gap median %.1f ms, max %.1f ms (target < %.0f ms: %s)\n", median(gaps), maxGap,
                kGapTargetMs,
                maxGap < kGapTargetMs         ? "met"
                : median(gaps) < kGapTargetMs ? "median met, max MISSED"
                                              : "MISSED");
}

// How long a listener waits for a line: from Speak to the line's first sound
// on the monitor (less the line's own leading zeros), for a new voice object,
// whose first Speak opens its device stream, and for one that has been idle
// for a second. Like the clock view above, each figure includes the monitor's
// own lag of a few ms.
void measureFirstSound(const Case& c, const std::string& sink, const SpTokenPtr& output,
                       const QTemporaryDir& dir)
{
    const std::vector<QString> lines = shortestLines(readLines(c.textFile), 1);
    const int rate = SpAudioFormat::samplesPerSec(c.nativeType);
    std::printf("\n%s, voice %s, %s\n", c.textName, qPrintable(c.voiceId), describeType(c.nativeType));
    if (lines.empty())
        return;
    const auto sound = [](std::int16_t s) { return std::abs(int(s)) >= kNonZero; };
    size_t leadZeros = 0;
    {
        auto voice = makeVoice(c.voiceId);
        const QString path = dir.filePath(QStringLiteral("first.wav"));
        if (!voice || renderFile(*voice, {lines.front()}, c.nativeType, path) < 0)
            return;
        const Sound file = readWav(path);
        leadZeros =
            size_t(std::find_if(file.samples.begin(), file.samples.end(), sound) - file.samples.begin());
    }
    Monitor monitor(sink, rate, size_t(rate) / 200);
    if (!monitor.ok() || !monitor.waitFor(size_t(rate) / 5)) {
        std::printf("  FAILED: cannot record %s.monitor\n", sink.c_str());
        return;
    }
    // The line's first sound after `mark`, in ms; NaN when it never came. A
    // figure may come out a little below zero: the line's leading silence
    // varies by a few ms from one rendering to the next.
    const auto firstSound = [&](size_t mark) {
        monitor.waitFor(monitor.count() + size_t(rate) / 10);
        const std::vector<std::int16_t> heard = monitor.samples();
        const auto first = std::find_if(heard.begin() + long(mark), heard.end(), sound);
        if (first == heard.end())
            return std::nan("");
        return double(long(first - heard.begin()) - long(mark) - long(leadZeros)) * 1000 / rate;
    };
    std::vector<double> fresh, idle;
    for (int r = 0; r < 7; ++r) {
        auto voice = makeVoice(c.voiceId);
        if (!voice)
            return;
        if (output)
            voice->putref_AudioOutput(output);
        const size_t mark = monitor.count();
        if (!speakLine(*voice, lines.front())) {
            std::printf("  FAILED: speaking on the device\n");
            return;
        }
        fresh.push_back(firstSound(mark));
        std::this_thread::sleep_for(1s);
        const size_t again = monitor.count();
        if (!speakLine(*voice, lines.front())) {
            std::printf("  FAILED: speaking on the device\n");
            return;
        }
        idle.push_back(firstSound(again));
    }
    const auto row = [](const char* what, const std::vector<double>& v) {
        if (std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); })) {
            std::printf("  %-34s FAILED: a line never reached the monitor\n", what);
            return;
        }
        std::printf("  %-34s median %.1f ms, min %.1f, max %.1f\n", what, median(v),
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    row("new voice object (opens a stream)", fresh);
    row("same voice object after 1 s idle", idle);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString data = QStringLiteral(ORVEL_BENCH_DATA);
    const QString english = data + QStringLiteral("/english.txt");
    const QString kana = data + QStringLiteral("/japanese-kana.txt");
    const auto espeak = [](const char* language) {
        return [language](const std::string& text, const std::string& wav) {
            return std::vector<std::string>{"espeak-ng", "-v", language, "-w", wav, "-f", text};
        };
    };
    const auto flite = [](const std::string& text, const std::string& wav) {
        return std::vector<std::string>{"flite", "-voice", "slt", "-f", text, "-o", wav};
    };
    const std::vector<Case> cases = {
        {"English", english, QStringLiteral("espeak-ng/en-us"), 22, espeak("en-us"), 7, 18},
        {"English", english, QStringLiteral("flite/slt"), 18, flite, 3, 18},
        {"Japanese kana", kana, QStringLiteral("espeak-ng/ja"), 22, espeak("ja"), 7, 18},
    };

    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average at start: %s", loadavg.readLine().constData());

    const auto start = Clock::now();
    // --files or --device runs only that half; --first only the first sound.
    const QStringList args = app.arguments();
    const bool files =
        !args.contains(QStringLiteral("--device")) && !args.contains(QStringLiteral("--first"));
    const bool device = !args.contains(QStringLiteral("--files"));
    if (files) {
        std::printf("\n== 1. Rendering into a WAV file, one Speak per line ==\n");
        for (const Case& c : cases)
            measureSpeed(c, dir);
    }
    const double speedSeconds = secondsOf(Clock::now() - start);
    std::string sink = std::getenv("ORVEL_PULSE_SINK") ? std::getenv("ORVEL_PULSE_SINK") : "";
    SpTokenPtr output;
    std::vector<SpTokenPtr> outputs;
    AudioOutputs::list(&outputs);
    for (const SpTokenPtr& t : outputs)
        if (!sink.empty() && AudioOutputs::sinkName(t) == sink)
            output = t;
    if (!output) {
        output = AudioOutputs::defaultOutput();
        sink = AudioOutputs::sinkName(output);
    }
    if (!device) {
        std::printf("\nsound device: skipped\n");
    } else if (sink.empty()) {
        std::printf("\nno sound server: the device figures are skipped\n");
    } else {
        std::printf("\nsink %s\n", sink.c_str());
        if (!args.contains(QStringLiteral("--first"))) {
            std::printf(
                "\n== 2. Gap between lines on the sound device, one Speak + WaitUntilDone(10) each ==\n");
            for (const Case& c : cases)
                measureGaps(c, sink, output, dir);
        }
        std::printf("\n== 3. First sound: Speak -> the line's first sound on the monitor ==\n");
        for (const Case& c : cases)
            measureFirstSound(c, sink, output, dir);
    }
    std::printf("\ntime taken: %.1f s (rendering %.1f s, device %.1f s)\n", secondsOf(Clock::now() - start),
                speedSeconds, secondsOf(Clock::now() - start) - speedSeconds);
    return 0;
}
