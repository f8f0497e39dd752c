// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// orvel-cli lexicon ACTION ...: the arguments after "lexicon"; the exit code.
int lexiconCommand(const QStringList& args);
