// SPDX-License-Identifier: GPL-3.0-or-later
#include "share/icons/ProgramIcon.h"

// Gathers seven PNG sizes from the embedded resources, so Qt can pick the nearest one.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/orvel.png").arg(size), QSize(size, size));
    return icon;
}
