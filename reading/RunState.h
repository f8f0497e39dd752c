// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a reading is doing; the window derives its buttons and status text
// from it, the console reader its progress line.
enum class RunState { Idle, Speaking, Writing, Searching, Paused };

// The status text of a state: "Ready", "Speaking", "Writing", "Searching", "Paused".
constexpr const char* runStateText(RunState state)
{
    switch (state) {
    case RunState::Speaking:
        return "Speaking";
    case RunState::Writing:
        return "Writing";
    case RunState::Searching:
        return "Searching";
    case RunState::Paused:
        return "Paused";
    case RunState::Idle:
        break;
    }
    return "Ready";
}
