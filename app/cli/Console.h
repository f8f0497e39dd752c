#pragma once

#include <QString>

#include <cstdio>

// Text for the terminal, in the system code page like every other text the
// program hands to the system.
namespace Console {

void print(const QString& text, FILE* to = stdout);

} // namespace Console
