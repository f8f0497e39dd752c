// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// orvel-cli reading TEXT... [--voice DESCRIPTION] [--file FILE] [--xml]: the
// arguments after "reading"; the exit code.
int readingCommand(const QStringList& args);
