// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/AozoraNotes.h"

namespace {

// The block is looked for near the title only: a rule further down is text.
constexpr std::uint32_t kFirstLines = 30;
constexpr qsizetype kShortestRule = 8;

} // namespace

bool AozoraNotes::isRule(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() < kShortestRule)
        return false;
    // ASCII and full-width hyphens both count and may be mixed in one rule.
    for (QChar c : t) {
        if (c != u'-' && c != u'－')
            return false;
    }
    return true;
}

bool AozoraNotes::passOver(const QString& line, std::uint32_t number)
{
    if (m_state == State::Done)
        return false;
    if (m_state == State::Inside) {
        if (isRule(line))
            m_state = State::Done;
        return true;
    }
    if (number > kFirstLines) {
        m_state = State::Done;
        return false;
    }
    const QString t = line.trimmed();
    if (isRule(t)) {
        m_state = State::AfterRule;
    } else if (m_state == State::AfterRule &&
               t.startsWith(QStringLiteral("【テキスト中に現れる記号について】"))) {
        m_state = State::Inside;
        return true;
    } else if (!t.isEmpty()) {
        // Other text cancels the rule seen before it. Blank lines change nothing, so they may
        // stand between the rule and the heading.
        m_state = State::Before;
    }
    return false;
}
