// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Msg.h"

#include <deque>
#include <string>
#include <vector>

// Records every message and answers questions from a script (No when the
// script is empty), so no test ever blocks on a modal box.
class RecordingPresenter : public CMsgPresenter {
public:
    struct Message {
        int kind;
        std::string text; // UTF-8
        bool question;
    };

    void show(int kind, const std::string& text) override;
    int ask(int kind, const std::string& text) override;

    void answerNext(int answer) { m_answers.push_back(answer); }
    const std::vector<Message>& messages() const { return m_messages; }
    void clear() { m_messages.clear(); }
    // All texts joined, for failure output.
    std::string dump() const;

private:
    std::vector<Message> m_messages;
    std::deque<int> m_answers;
};
