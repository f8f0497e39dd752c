// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The build's program `name` ("orvel", "orvel-cli") in a program folder of
// this process's own, which sees the build's data as an installed program
// sees its own: a program a test runs finds no settings file beside it, not
// even one a developer left in the build's program folder by running the
// program from there.
QString privateProgram(const QString& name);

// Starts program with args under a file size limit of blocksOf512: writes
// past it fail as on a full disk (the shell ignores SIGXFSZ, and so does the
// program it becomes).
void startWithFileLimit(QProcess& p, const QString& program, int blocksOf512, const QStringList& args);
