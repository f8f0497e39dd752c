// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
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

// Whether bytes are text in the named character set. A multibyte character
// cut short at the end counts as valid: its rest may follow in the next block.
bool isValidIn(const std::string& encoding, const char* data, std::size_t size);
// The character set to read an 8-bit text in, judged on its first bytes:
// of the system code page, CP932, EUC-JP and UTF-8, the one they are valid in
// that reads as the most plausible Japanese (kana and everyday kanji; no runs
// of half-width katakana, no private-use or control characters). Empty for
// the system code page, which wins a tie (a text in it reads as it always
// did), and when none fits. A UTF-8 byte order mark decides for UTF-8.
std::string textEncodingOf(const char* data, std::size_t size);
// Bytes in the named character set as UTF-16; bytes that do not convert are
// dropped, as the system code page's conversions drop them.
QString toQStringFrom(const std::string& encoding, const std::string& bytes);
// System code page bytes in the named character set; empty when any of them
// has no form there, so that a part is never taken for the whole.
std::string fromSystemTo(const std::string& encoding, const std::string& bytes);

} // namespace CodePage
