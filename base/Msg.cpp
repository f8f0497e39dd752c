// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Msg.h"

#include "base/CodePage.h"

#include <cstdio>

namespace {
// Passes messages and yes/no questions to a replaceable presenter, with standard error as the
// fallback. CMsg tests its enabled flag first and then hands on text in the system code page; the
// Utf8 variants convert and take the same path. This shared instance stands in for a null
// presenter, so m_presenter is never null, and it answers MSG_NO.
CStderrPresenter g_stderrPresenter;
}

const char* msgCaption(int kind)
{
    switch (kind) {
    case MSG_WARNING:
        return "警告";
    case MSG_ERROR:
        return "エラー";
    default:
        return "情報";
    }
}

// The texts are in the code page already; the terminal shows them as they are.
void CStderrPresenter::show(int kind, const std::string& text)
{
    std::fprintf(stderr, "[%s] %s\n", CodePage::fromUtf8(msgCaption(kind)).c_str(), text.c_str());
    std::fflush(stderr);
}

int CStderrPresenter::ask(int kind, const std::string& text)
{
    std::fprintf(stderr, "[%s] %s -> %s\n", CodePage::fromUtf8(msgCaption(kind)).c_str(), text.c_str(),
                 CodePage::fromUtf8(m_answer == MSG_YES ? "はい" : "いいえ").c_str());
    std::fflush(stderr);
    return m_answer;
}

CMsg::CMsg(CMsgPresenter* presenter) : m_presenter(presenter ? presenter : &g_stderrPresenter) {}

CMsg::~CMsg() = default;

void CMsg::Report(int kind, const std::string& text)
{
    if (enabled)
        m_presenter->show(kind, text);
}

int CMsg::Ask(int kind, const std::string& text)
{
    // With messages off the presenter is not called, and the question counts as declined.
    if (!enabled)
        return MSG_NO;
    // Any answer other than MSG_YES is taken as MSG_NO.
    return m_presenter->ask(kind, text) == MSG_YES ? MSG_YES : MSG_NO;
}

void CMsg::setPresenter(CMsgPresenter* presenter)
{
    m_presenter = presenter ? presenter : &g_stderrPresenter;
}

void CMsg::ReportUtf8(int kind, const std::string& utf8)
{
    Report(kind, CodePage::fromUtf8(utf8));
}

int CMsg::AskUtf8(int kind, const std::string& utf8)
{
    return Ask(kind, CodePage::fromUtf8(utf8));
}
