// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// An Aozora Bunko file explains its signs near the top, in a block between
// two lines of hyphens that starts with 【テキスト中に現れる記号について】.
// A reading passes that block over as it passes over unwanted lines.
class AozoraNotes {
public:
    // Line by line, in order: true for the lines of the block, its closing
    // rule included. The opening rule is read (a rule says nothing).
    bool passOver(const QString& line, std::uint32_t number);
    void reset() { m_state = State::Before; }

    // A rule of the file's own: hyphens only, and a few of them at least.
    static bool isRule(const QString& line);

private:
    enum class State { Before, AfterRule, Inside, Done };
    State m_state = State::Before;
};
