// SPDX-License-Identifier: GPL-3.0-or-later
// How soon a voice speaking to a sound server notices that the server stopped
// answering (SIGSTOP) or died (SIGKILL): from the signal to the voice's
// failed result, on a private PulseAudio with a null sink, a few times each.
//
//   bench_soundserver [ROUNDS]
#include "speech/platform/SpVoice.h"
#include "tests/support/PrivateSoundServer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 2000;

// Milliseconds from the failure to the voice's failed result; -1 when it never came.
double detectionMs(bool kill)
{
    PrivateSoundServer server;
    if (!server.start())
        return -1;
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    std::unique_ptr<SpVoice> voice;
    if (Failed(SpVoice::create(&voice)))
        return -1;
    QString text = QStringLiteral("One.");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral(" The reading goes on for a long while here.");
    voice->Speak(text, SVSFlagsAsync, nullptr);
    // Well into the playback: the stream is open and the server has taken sound.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    SpVoiceStatus status;
    bool done = false;
    while (!done && Clock::now() < deadline) {
        voice->get_Status(&status);
        if (status.InputSentencePosition > 0)
            break;
        voice->WaitUntilDone(10, &done);
    }
    if (status.InputSentencePosition == 0)
        return -1;
    const auto failed = Clock::now();
    kill ? server.kill() : server.freeze();
    for (done = false; !done && Clock::now() - failed < std::chrono::seconds(30);)
        voice->WaitUntilDone(1, &done);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - failed).count();
    voice->get_Status(&status);
    voice.reset();
    server.kill();
    return done && Failed(status.LastHResult) ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (const bool kill : {false, true}) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i)
            times.push_back(detectionMs(kill));
        std::sort(times.begin(), times.end());
        std::string all;
        for (double t : times)
            all += " " + std::to_string(int(t + 0.5));
        const double worst = times.back();
        std::printf("%-8s noticed after (ms):%s; worst %.0f ms, goal < %.0f ms: %s\n",
                    kill ? "killed" : "frozen", all.c_str(), worst, kGoalMs,
                    times.front() >= 0 && worst < kGoalMs ? "met" : "MISSED");
    }
    return 0;
}
