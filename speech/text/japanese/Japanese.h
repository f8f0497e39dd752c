// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/text/Markup.h"

#include <QString>

#include <vector>

class LexiconSnapshot;

// Japanese text to katakana that the eSpeak NG Japanese voice reads well:
// MeCab's pronunciations, our own numbers, counters and dates, Latin letters
// and words, and punctuation as pauses. Nothing in the result is kanji or
// hiragana, so the engine never falls back to naming characters.
namespace Japanese {

// Reads a block of text; spans cover it in order. The words' begin and end
// refer to the block. `punctuationByName` speaks punctuation marks as words.
// Words of `lexicon` (nullptr: none) are found in the text as written before
// it is analysed, longest first, and said as their entries' katakana.
// `aozora` reads Aozora Bunko's ruby, notes and repeat marks as a careful
// reader does (Aozora.h); without it they are text like any other.
std::vector<SpokenWord> read(const QString& text, const std::vector<ReadingSpan>& spans,
                             bool punctuationByName, const LexiconSnapshot* lexicon = nullptr,
                             bool aozora = false);

// The same for a whole text read plainly; the words joined as the engine gets them.
QString readPlain(const QString& text, bool punctuationByName = false, bool aozora = false);

// Latin letters and words in katakana: "ABC" -> {"エー", "ビー", "シー"}.
QStringList latinReading(const QString& word);

// True when MeCab and its dictionary could be loaded.
bool analyserAvailable();

} // namespace Japanese
