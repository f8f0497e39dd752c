// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/PronouncingDictionary.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// English words in katakana as Japanese loan words are written: a
// pronouncing dictionary (or its letter-to-sound rules) gives the phonemes,
// our own rules turn them into kana (meeting -> ミーティング).
namespace EnglishKatakana {

// The dictionary every reading asks from now on, for the whole process; the
// speech platform sets it. Without one, English words have no reading here.
void useDictionary(PronouncingDictionaryPtr words);

// ARPAbet phonemes with stress digits ("m", "iy1", "t", ...) of `word`
// (lower case a-z) as katakana. The spelling picks among readings the phonemes
// leave open (the o of "python" is オ, the u of "support" is ア).
QString fromPhones(const std::vector<std::string>& phones, std::string_view word);

// The phonemes of a lower-case word: the dictionary's, or its letter-to-sound
// rules' when it has none (`inDictionary` says which). Empty for anything but a-z.
std::vector<std::string> phonesOf(std::string_view word, bool* inDictionary = nullptr);

// The katakana of a lower-case English word; cached, safe from any thread.
QString reading(std::string_view word);

// True when the dictionary proper has the word (not its letter-to-sound rules).
bool inDictionary(std::string_view word);

} // namespace EnglishKatakana
