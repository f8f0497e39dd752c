// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Pronunciations of English words, as the text front end asks for them when
// it writes loan words in katakana. The speech platform supplies one over a
// real dictionary; the front end never knows which.
class PronouncingDictionary {
public:
    virtual ~PronouncingDictionary() = default;
    // ARPAbet phonemes with stress digits ("m", "iy1", "t") of a lower-case
    // a-z word: the dictionary's own, or its letter-to-sound rules' when it
    // has none (`inDictionary` says which; it may be nullptr). Callable from
    // any thread.
    virtual std::vector<std::string> phonesOf(std::string_view word, bool* inDictionary) const = 0;
};
using PronouncingDictionaryPtr = std::shared_ptr<const PronouncingDictionary>;

// A word a dictionary is asked about: 1 to 48 lower-case letters a-z.
inline bool isPlainEnglishWord(std::string_view word)
{
    if (word.empty() || word.size() > 48)
        return false;
    for (char c : word) {
        if (c < 'a' || c > 'z')
            return false;
    }
    return true;
}
