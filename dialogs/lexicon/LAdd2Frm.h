// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/lexicon/WordEntryForm.h"

// The English (US) word entry: pronunciations in the US English phoneme
// symbols. Created once at start-up; the lexicon browser fills and shows it.
class TLAdd2Form : public WordEntryForm {
    Q_OBJECT

public:
    explicit TLAdd2Form(const DialogContext& context, QWidget* parent = nullptr);

    // The nine symbol buttons, Tag 1 to 9, and the symbol each inserts.
    QPushButton* Button1; // - syllable boundary
    QPushButton* Button2; // ! sentence terminator
    QPushButton* Button3; // & word boundary
    QPushButton* Button4; // , sentence terminator
    QPushButton* Button5; // . sentence terminator
    QPushButton* Button6; // ? sentence terminator
    QPushButton* Button7; // _ silence
    QPushButton* Button8; // 1 primary stress
    QPushButton* Button9; // 2 secondary stress
};
