#include "speech/SpTesting.h"

#include <atomic>

namespace {
std::atomic<int> g_countdown[2] = {-1, -1};
}

namespace SpTesting {

void failCreation(Object object, int after) { g_countdown[object] = after; }

bool creationFails(Object object)
{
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

} // namespace SpTesting
