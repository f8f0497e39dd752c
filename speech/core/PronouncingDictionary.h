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
