// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Recorder.h"

#include "base/CodePage.h"

// Messages and questions go into one list in the order they came, as UTF-8, and only questions use
// up the scripted answers.
void RecordingPresenter::show(int kind, const std::string& text)
{
    m_messages.push_back({kind, CodePage::toUtf8(text), false});
}

int RecordingPresenter::ask(int kind, const std::string& text)
{
    m_messages.push_back({kind, CodePage::toUtf8(text), true});
    if (m_answers.empty())
        return MSG_NO;
    // The oldest answer goes first and serves one question only.
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::string RecordingPresenter::dump() const
{
    std::string out;
    for (const Message& m : m_messages)
        out += "[" + std::to_string(m.kind) + "] " + m.text + "\n";
    return out;
}
