// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Listens on a sound server sink's monitor, as a person would hear the sink.
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

constexpr int kMonitorRate = 16000;
constexpr int kWindow = kMonitorRate / 50; // 20 ms
constexpr double kLoud = 1000.0;           // the tones below have an RMS near 7000
constexpr double kQuiet = 100.0;

// Records the sink's monitor on a thread: what a listener would hear.
class Monitor {
public:
    // The window helpers below assume the default rate; the benchmark records
    // at the rate it measures, in 5 ms fragments.
    explicit Monitor(const std::string& sink, int rate = kMonitorRate, size_t fragment = kWindow)
        : m_fragment(fragment)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(rate), 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(m_fragment * 2);
        const std::string source = sink + ".monitor";
        m_simple = pa_simple_new(nullptr, "orvel-test", PA_STREAM_RECORD, source.c_str(), "monitor", &spec,
                                 nullptr, &attr, nullptr);
        if (m_simple)
            m_thread = std::thread([this] { run(); });
    }
    ~Monitor()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_simple)
            pa_simple_free(m_simple);
    }
    bool ok() const { return m_simple != nullptr; }

    std::vector<std::int16_t> samples() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }
    // Waits until `n` samples have been recorded; false only if the recording
    // stalls for good (nothing new for 30 s).
    bool waitFor(size_t n) const
    {
        size_t seen = count();
        auto stalledSince = std::chrono::steady_clock::now();
        while (seen < n) {
            std::this_thread::sleep_for(10ms);
            const size_t now = count();
            if (now != seen)
                stalledSince = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - stalledSince > 30s)
                return false;
            seen = now;
        }
        return true;
    }
    // The first 20 ms window at or after `from` that is loud; nullopt if none comes.
    std::optional<size_t> waitLoud(size_t from) const
    {
        for (size_t at = from;; at += kWindow) {
            if (!waitFor(at + kWindow))
                return std::nullopt;
            if (rms(at, at + kWindow) > kLoud)
                return at;
        }
    }
    double rms(size_t from, size_t to) const
    {
        std::lock_guard lock(m_mutex);
        double sum = 0;
        for (size_t i = from; i < to && i < m_samples.size(); ++i)
            sum += double(m_samples[i]) * m_samples[i];
        return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
    }
    // Loud 20 ms windows from `from` on, and the zero crossings inside them.
    std::pair<int, int> loudWindowsAndCrossings(size_t from) const
    {
        const size_t end = count();
        int windows = 0;
        int crossings = 0;
        for (size_t at = from; at + kWindow <= end; at += kWindow) {
            if (rms(at, at + kWindow) <= kLoud)
                continue;
            ++windows;
            crossings += crossingsIn(at, at + kWindow);
        }
        return {windows, crossings};
    }

    // Zero crossings per window over the loud windows between the first and
    // the last: the tone begins and ends inside those two, which would count
    // part of a window as a whole one. The sign carries over from window to
    // window, so a crossing on a window's edge counts too. 0 with fewer than three.
    double crossingsPerInnerLoudWindow(size_t from) const
    {
        std::vector<size_t> loud;
        for (size_t at = from; at + kWindow <= count(); at += kWindow)
            if (rms(at, at + kWindow) > kLoud)
                loud.push_back(at);
        if (loud.size() < 3)
            return 0;
        return double(crossingsIn(loud[1], loud.back())) / double((loud.back() - loud[1]) / kWindow);
    }

private:
    // Zero crossings in [from, to). Only swings past a small threshold count,
    // so that low noise in the quiet part of a window (a server's resampler
    // rings a little) adds no crossings.
    int crossingsIn(size_t from, size_t to) const
    {
        std::lock_guard lock(m_mutex);
        constexpr int kNoise = 300;
        int crossings = 0;
        int sign = 0;
        for (size_t i = from; i < to; ++i) {
            const int v = m_samples[i];
            const int now = v > kNoise ? 1 : v < -kNoise ? -1 : 0;
            if (now != 0 && sign != 0 && now != sign)
                ++crossings;
            if (now != 0)
                sign = now;
        }
        return crossings;
    }

    void run()
    {
        std::vector<std::int16_t> buffer(m_fragment);
        while (!m_stop) {
            if (pa_simple_read(m_simple, buffer.data(), buffer.size() * 2, nullptr) < 0)
                return;
            std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), buffer.begin(), buffer.end());
        }
    }

    size_t m_fragment;
    pa_simple* m_simple = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
};
