// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reading/RunState.h"

#include <string>

// What the reading engine needs from whoever shows it: the window, the
// console reader or a test.
class CEngineHost {
public:
    virtual ~CEngineHost() = default;
    // Lets pending window messages (button presses, events) be handled.
    virtual void processPendingMessages() = 0;
    // The progress shown from the engine's bytes consumed has changed.
    virtual void repaintProgress() = 0;
    // Searching while lines are passed over, Speaking or Writing while one is read.
    virtual void readingStateChanged(RunState state) = 0;
    // An 8-bit text is read in a character set other than the system code
    // page; message (system code page) names the file and the set. Once per reading.
    virtual void textEncodingChosen(const std::string& /*message*/) {}
    // A line number or the end-of-file notice is about to be spoken; markup
    // (system code page) is what the voice is given.
    virtual void announcing(const std::string& /*markup*/) {}
};

// Processes the Qt event queue and shows nothing.
class CEventLoopHost : public CEngineHost {
public:
    void processPendingMessages() override;
    void repaintProgress() override {}
    void readingStateChanged(RunState) override {}
};
