// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Pronunciations in the platform's phone sets: Japanese katakana with the
// marks of the word entry (' + | . ? ! _ ゜ ・ ー ヽ ヾ), and the US English
// phoneme symbols ("h eh 1 l ow"), as the markup's pron tag gives them.
namespace PhoneConvert {

constexpr int kJapanese = 0x411;
constexpr int kEnglishUs = 0x409;

// Phone ids of a pronunciation; empty when the language cannot use it
// (unknown symbol, a mark with no sound before it, no sound at all).
std::vector<int> phoneToId(int languageId, const QString& pronunciation);
// The symbols of ids, as phoneToId reads them; empty when an id is unknown.
QString idToPhone(int languageId, const std::vector<int>& ids);

// Plain text that the language's engines speak as the pronunciation;
// empty when the pronunciation is not valid. Japanese: katakana with pauses
// as punctuation. US English: a respelling in letters.
QString toSpeakable(int languageId, const QString& pronunciation);
// eSpeak NG phoneme mnemonics for US English ("[[h'El oU]]"), built only
// from our own table so no user text reaches the engine as commands; empty
// when not valid.
QString toEspeakPhonemes(const QString& pronunciation);

// A word of a US English pronunciation in the phones of Flite's lexicon
// ("hh", "eh1", "l", "ow0"), with the mark that follows it: "" for a word
// boundary, "," for a pause, or the sentence end "." "?" "!".
struct CmuWord {
    QStringList phones;
    QString after;
};
// The words of a pronunciation; empty when it is not valid.
std::vector<CmuWord> toCmuWords(const QString& pronunciation);

} // namespace PhoneConvert
