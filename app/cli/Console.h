#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// Text for the terminal, in the system code page like every other text the
// program hands to the system. Every line orvel-cli writes goes through here.
namespace Console {

// A character the code page cannot hold is written as '?'.
void print(const QString& text, FILE* to = stdout);
// One line "orvel-cli: text" on standard error.
void message(const QString& text);
// --help or -h prints usage (UTF-8 in the sources) on standard output,
// --version the program's name and version; the first of them in args
// decides. True when one was there: the command then ends with exit code 0.
bool answersHelp(const QStringList& args, const char* usage);

} // namespace Console
