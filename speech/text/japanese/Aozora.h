// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

// The signs of Aozora Bunko's e-texts: ruby 《》 with its ｜, editors' notes
// ［＃…］, notes that stand for a character (※［＃…］), the two-line repeat
// marks ／＼ and ／″＼, and readings in brackets after kanji. The text keeps
// its length, so the words still point at the characters they stand for.
namespace Japanese::Aozora {

// The author's reading of [begin, end): read as one noun with it.
struct Given {
    int begin = 0;
    int end = 0;
    QString reading; // katakana as MeCab's pronunciations write it
};

struct Resolved {
    QString text;             // what is read: the signs as kNothing, a note as its character
    std::vector<Given> given; // in order, apart
};

// The text as a careful reader reads it.
Resolved resolve(const QString& text);

// Kana as the dictionary's pronunciations write them: とうきょう トーキョー.
QString pronounced(QStringView kana);

// True when s holds only kana: a ruby that is a reading, not a gloss.
bool isKanaReading(QStringView s);

} // namespace Japanese::Aozora
