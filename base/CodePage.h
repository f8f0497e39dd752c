#pragma once

#include <QString>
#include <string>

// The system multibyte code page: the character set of the process locale.
// Settings strings, messages and 8-bit input texts are byte strings in it;
// they become UTF-16 only at the speech and window boundaries.
namespace CodePage {

// Reads the locale's character set (after setlocale(LC_ALL, "")). Shift-JIS
// names map to CP932, the superset that Japanese Windows files use.
void initFromLocale();
// Overrides the code page, e.g. "CP932" in tests. Returns false when iconv lacks it.
bool set(const std::string& name);
const std::string& name();
bool isUtf8();

// True when byte c starts a two-byte character in the current code page.
bool isLeadByte(unsigned char c);

std::u16string toUtf16(const std::string& bytes);
std::string fromUtf16(const std::u16string& text);
QString toQString(const std::string& bytes);
std::string fromQString(const QString& text);
// As fromQString, but a character the code page cannot hold becomes '?', so
// what a terminal shows keeps its place. UTF-8 text is unchanged.
std::string fromQStringSubstituting(const QString& text);
// Program texts are written in UTF-8 in the sources.
std::string fromUtf8(const std::string& utf8);
std::string toUtf8(const std::string& bytes);

} // namespace CodePage
