// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For what no signal tells (a file growing, another process's output): the
// condition is checked until it holds or a clock deadline passes, generous
// enough for a machine whose cores are all busy.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <thread>

inline constexpr std::chrono::seconds kWaitDeadline{30};

// Lets the event loop run between the checks; true once the condition holds.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds within = kWaitDeadline)
{
    const QDeadlineTimer deadline(within);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
