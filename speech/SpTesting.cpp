/*
 * Keeps process-wide switches that make chosen operations fail, and a counter of setting calls. A
 * creator should ask creationFails() once per object, because asking uses up a step of the
 * countdown.
 */
#include "speech/SpTesting.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<int> g_countdown[2] = {-1, -1};
std::mutex g_markerMutex;
std::string g_failMarker;
std::atomic<int> g_settingCalls{0};
} // namespace

namespace SpTesting {

void failCreation(Object object, int after)
{
    g_countdown[object] = after;
}

bool creationFails(Object object)
{
    // After failCreation(object, 2) the stored 2 and 1 let two creations pass, 0 fails the third,
    // and -1 switches it off.
    int left = g_countdown[object].load();
    if (left < 0)
        return false;
    if (left == 0) {
        g_countdown[object] = -1;
        return true;
    }
    g_countdown[object] = left - 1;
    return false;
}

void failEngineOn(const std::string& marker)
{
    std::lock_guard lock(g_markerMutex);
    g_failMarker = marker;
}

bool engineFailsOn(const std::string& utf8)
{
    std::lock_guard lock(g_markerMutex);
    return !g_failMarker.empty() && utf8.find(g_failMarker) != std::string::npos;
}

int settingCalls()
{
    return g_settingCalls.load();
}

void countSettingCall()
{
    ++g_settingCalls;
}

} // namespace SpTesting
