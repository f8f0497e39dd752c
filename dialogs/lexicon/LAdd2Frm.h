#pragma once

#include "dialogs/lexicon/WordEntryForm.h"

// The English (US) word entry: pronunciations in the US English phoneme
// symbols. Created once at start-up; the lexicon browser fills and shows it.
class TLAdd2Form : public WordEntryForm {
    Q_OBJECT

public:
    explicit TLAdd2Form(const DialogContext& context, QWidget* parent = nullptr);

    // The nine symbol buttons, Tag 1 to 9.
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9;
};
