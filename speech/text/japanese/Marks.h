// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>

// Punctuation marks and signs with what each does in a reading: a pause
// for the engine, and its name when marks are read by name.
namespace Japanese {

enum MarkKind {
    Pause,    // 、 , ; …: a short pause
    Period,   // 。 .: the end of a sentence
    Question, // ?
    Exclaim,  // !
    Blank,    // brackets and most signs: a gap, said only by name
    Said,     // & + = @ # % and the currency signs: said even when marks are not named
};
struct Mark {
    char16_t c;
    MarkKind kind;
    const char16_t* name;
};

// nullptr when c is no mark the reader knows.
const Mark* markOf(QChar c);

} // namespace Japanese
