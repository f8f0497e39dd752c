// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Kinds of message box, by their toolkit values.
enum MsgKind { MSG_WARNING = 0, MSG_ERROR = 1, MSG_INFO = 2 };
// Answers of a question box.
enum MsgAnswer { MSG_YES = 6, MSG_NO = 7 };

// Shows the boxes. The window program installs one built on message boxes;
// the console reader writes to standard error; tests record and script.
class CMsgPresenter {
public:
    virtual ~CMsgPresenter() = default;
    // Modal box with an OK button.
    virtual void show(int kind, const std::string& text) = 0;
    // Modal box with Yes and No; returns MSG_YES or MSG_NO.
    virtual int ask(int kind, const std::string& text) = 0;
};

// Writes each message to standard error; questions are answered by the
// given default. Used where there is no window.
class CStderrPresenter : public CMsgPresenter {
public:
    explicit CStderrPresenter(int answer = MSG_NO) : m_answer(answer) {}
    void show(int kind, const std::string& text) override;
    int ask(int kind, const std::string& text) override;

private:
    int m_answer;
};

// The one reporter of the program. Texts are in the system code page.
class CMsg {
public:
    explicit CMsg(CMsgPresenter* presenter = nullptr);
    virtual ~CMsg();

    bool enabled = true;

    void Report(int kind, const std::string& text);
    int Ask(int kind, const std::string& text);

    // The presenter is not owned; nullptr restores the standard error one.
    void setPresenter(CMsgPresenter* presenter);
    CMsgPresenter* presenter() const { return m_presenter; }

    // Convenience for texts written in the sources (UTF-8).
    void ReportUtf8(int kind, const std::string& utf8);
    int AskUtf8(int kind, const std::string& utf8);

private:
    CMsgPresenter* m_presenter;
};

// Caption of a kind, in UTF-8.
const char* msgCaption(int kind);
