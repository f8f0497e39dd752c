// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <QString>

#include <vector>

class SpLexicon;
class SpPhoneConverter;

// Lexicon rows as the lexicon browser lists them and the lexicon text file
// holds them: word TAB part-of-speech name TAB pronunciation, one line per
// row ending in CR LF, in the system code page. The window and orvel-cli
// share it.
namespace LexiconText {

constexpr int kJapanese = 1041;
constexpr int kEnglishUs = 1033;

// The shown name of a part of speech: the Japanese names for 1041, the
// English ones otherwise; a value other than the five named ones is
// "未定義" or "Unknown".
QString partOfSpeechName(int langId, int value);
// The value of a shown name, compared exactly with the five named ones of
// the language; any other text gives 0.
int PartOfSpeechFromName(int langId, const QString& name);

struct Row {
    QString word;
    QString partOfSpeech; // the shown name
    QString pronunciation;
    bool operator==(const Row&) const = default;
};

// One row per pronunciation of every word of the language in a lexicon
// kind, in the lexicon's order. The result of the first failing call.
HRESULT listRows(const SpLexicon& lexicon, int kind, int langId, std::vector<Row>* rows);

// Writes the rows to path, replacing the file at once (a temporary file
// renamed over it), so a failure leaves an existing file whole. False when
// the writing fails or a row has a character the code page cannot hold.
bool write(const QString& path, const std::vector<Row>& rows);

struct ImportResult {
    bool readFailed = false;
    int lines = 0;     // lines read, empty ones included
    int processed = 0; // lines entered into the lexicon
};
// Enters every line of the file into the lexicon in the language, each
// entry removed before it is added so that one already there stays once. A
// line with fewer than two TABs, a pronunciation the converter refuses or a
// failed addition is not processed.
ImportResult import(const QString& path, int langId, SpLexicon& lexicon, const SpPhoneConverter& converter);

} // namespace LexiconText
