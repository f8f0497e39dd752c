#pragma once

#include "dialogs/lexicon/WordEntryForm.h"

// The Japanese word entry: katakana pronunciations with the special marks.
// Created once at start-up; the lexicon browser fills and shows it.
class TLAddForm : public WordEntryForm {
    Q_OBJECT

public:
    explicit TLAddForm(const DialogContext& context, QWidget* parent = nullptr);

    // The twelve mark buttons, Tag 1 to 12.
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9,
        *Button10, *Button11, *Button12;
};
