// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/WholeNumber.h"

#include <QRegularExpression>

namespace {

// Reads a typed whole number by folding full-width characters to ASCII first, so one ASCII pattern
// covers both forms; U+FF11 less 0xFEE0 is 0x31, the digit 1.
QString halfWidth(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFEE0);
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

bool parseWholeNumber(const QString& text, int* value)
{
    static const QRegularExpression number(QStringLiteral("^[ \\t]*([+-]?[0-9]+)$"));
    const QRegularExpressionMatch match = number.match(halfWidth(text));
    bool ok = match.hasMatch();
    // toInt clears ok when the digits overflow an int, so *value keeps its earlier content then.
    const int read = ok ? match.captured(1).toInt(&ok) : 0;
    if (ok)
        *value = read;
    return ok;
}
