// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a screen reader says for one character or one key.
namespace CharReadings {

// Japanese: a kana as itself (katakana and small kana said as such), a kanji
// as a common word that holds it and its reading there ("にちようびの ニチ"),
// else its KANJIDIC readings; marks by name. Plain text for the front end.
QString japaneseChar(const QString& character);

// A KEY argument ("a", "shift_a", "control_alt_delete", "space") as words in
// Japanese or English; a single character goes as CHAR does.
QString keyText(const QString& key, bool japanese);

// The kanji the word table describes, for the tests and the report.
int describedKanjiCount();

} // namespace CharReadings
