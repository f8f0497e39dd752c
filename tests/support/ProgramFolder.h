// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The build's program `name` ("orvel", "orvel-cli") in a program folder of
// this process's own, which sees the build's data as an installed program
// sees its own: a program a test runs finds no settings file beside it, not
// even one a developer left in the build's program folder by running the
// program from there.
QString privateProgram(const QString& name);
