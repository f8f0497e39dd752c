#pragma once

#include <QStringList>

// orvel-cli lexicon ACTION ...: the arguments after "lexicon"; the exit code.
int lexiconCommand(const QStringList& args);
