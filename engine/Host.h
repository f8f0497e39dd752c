#pragma once

// What the reading engine needs from whoever shows it: the window, the
// console reader or a test.
class CEngineHost {
public:
    virtual ~CEngineHost() = default;
    // Lets pending window messages (button presses, events) be handled.
    virtual void processPendingMessages() = 0;
    // The progress shown from the engine's bytes consumed has changed.
    virtual void repaintProgress() = 0;
    // "Searching", "Writing" or "Speaking".
    virtual void setStatusText(const char* text) = 0;
};

// Processes the Qt event queue and shows nothing.
class CEventLoopHost : public CEngineHost {
public:
    void processPendingMessages() override;
    void repaintProgress() override {}
    void setStatusText(const char*) override {}
};
