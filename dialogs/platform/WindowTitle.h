// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The title of a window the speech platform shows: the one its caller asked
// for, or, when that is blank, "Orvel - " and the window's own name, the
// form of the program's other dialogs.
inline QString platformWindowTitle(const QString& asked, const char* ownName)
{
    if (!asked.trimmed().isEmpty())
        return asked;
    return QStringLiteral("Orvel - ") + QString::fromUtf8(ownName);
}
