// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>
#include <vector>

// MeCab with the IPA dictionary (IPADIC). This is the one place that knows
// where the dictionary lies and how IPADIC lays out a word's features; the
// reader sees words with their parts of speech and pronunciations.
namespace Mecab {

// A word as MeCab cut it.
struct Node {
    int begin = 0; // in the text given
    int end = 0;
    std::string pos1; // IPADIC's part of speech ("名詞") and its first subdivision ("数")
    std::string pos2;
    QString pron; // the pronunciation; empty when the dictionary has none
    bool blankBefore = false;
    bool whole = false; // one of the stretches asked to be one word
};

// A stretch of the text MeCab must take as one noun: a word whose reading is known.
struct Whole {
    int begin = 0;
    int end = 0;
};

// MeCab's words for [begin, end) of text; the characters `nothing` are not
// given to it, and each of `wholes` within it is one word. Without the
// dictionary every character stands alone.
std::vector<Node> analyse(const QString& text, int begin, int end, QChar nothing,
                          const std::vector<Whole>& wholes = {});

// The first pronunciation in katakana that the dictionary gives c standing
// alone; empty when it has none.
QString katakanaReading(QChar c);

// True when MeCab and its dictionary could be loaded.
bool available();

} // namespace Mecab
