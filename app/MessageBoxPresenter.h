// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Msg.h"

class QWidget;

// Shows the reporter's messages as modal message boxes.
class MessageBoxPresenter : public CMsgPresenter {
public:
    explicit MessageBoxPresenter(QWidget* parent = nullptr) : m_parent(parent) {}
    void show(int kind, const std::string& text) override;
    int ask(int kind, const std::string& text) override;

private:
    QWidget* m_parent;
};
