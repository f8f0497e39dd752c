// SPDX-License-Identifier: GPL-3.0-or-later
// Speaks one text with an eSpeak NG voice in a process of its own and prints
// the number of samples and a hash of them: a fresh engine sounds the same
// on every run, which one process that speaks twice does not.
#include "speech/engines/EspeakEngine.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VOICE TEXT\n", argv[0]);
        return 2;
    }
    EspeakEngine engine(argv[1]);
    std::size_t count = 0;
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the samples
    const HRESULT hr = engine.speak(argv[2], Prosody{}, [&](const std::int16_t* samples, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            hash ^= std::uint16_t(samples[i]);
            hash *= 1099511628211ull;
        }
        count += n;
        return true;
    });
    if (hr != S_OK)
        return 1;
    std::printf("%zu %016llx\n", count, static_cast<unsigned long long>(hash));
    return 0;
}
