// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A whole number typed into a field: an optional sign and decimal digits,
// leading blanks tolerated, nothing after the digits. Digits, signs and
// blanks typed with the input method on count as their ASCII forms
// ("１２０" is 120). False when the text is no such number or out of range.
bool parseWholeNumber(const QString& text, int* value);
