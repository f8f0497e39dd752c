// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/lexicon/WordEntryForm.h"

// The Japanese word entry: katakana pronunciations with the special marks.
// Created once at start-up; the lexicon browser fills and shows it.
class TLAddForm : public WordEntryForm {
    Q_OBJECT

public:
    explicit TLAddForm(const DialogContext& context, QWidget* parent = nullptr);

    // The twelve mark buttons, Tag 1 to 12, and the mark each inserts.
    QPushButton* Button1;  // ' accent position
    QPushButton* Button2;  // + accent boundary
    QPushButton* Button3;  // | phrase boundary
    QPushButton* Button4;  // . end of a sentence
    QPushButton* Button5;  // ? end of a question
    QPushButton* Button6;  // ! end of an exclamation
    QPushButton* Button7;  // _ pause
    QPushButton* Button8;  // ゜ semi-voiced mark
    QPushButton* Button9;  // ・ middle dot
    QPushButton* Button10; // ー long vowel
    QPushButton* Button11; // ヽ repeat
    QPushButton* Button12; // ヾ repeat, voiced
};
