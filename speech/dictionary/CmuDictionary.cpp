// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/dictionary/CmuDictionary.h"

#include "speech/dictionary/FliteLibrary.h"

#include <mutex>

// Flite's headers declare no C linkage of their own.
extern "C" {
#include <flite/cst_lexicon.h>
#include <flite/cst_val.h>
cst_lexicon* cmu_lex_init(void);
}

namespace {

// Flite's dictionary, without the entries a voice adds for a call: voices
// swap those in and out while they speak.
class CmuDictionary : public PronouncingDictionary {
public:
    std::vector<std::string> phonesOf(std::string_view word, bool* inDictionary) const override
    {
        std::vector<std::string> phones;
        if (inDictionary)
            *inDictionary = false;
        std::lock_guard lock(m_mutex);
        cst_lexicon* lex = isPlainEnglishWord(word) ? loaded() : nullptr;
        if (!lex)
            return phones;
        const std::string w(word);
        if (inDictionary)
            *inDictionary = in_lex(lex, w.c_str(), nullptr, nullptr) != 0;
        cst_val* list = lex_lookup(lex, w.c_str(), nullptr, nullptr);
        for (const cst_val* v = list; v; v = val_cdr(v))
            phones.emplace_back(val_string(val_car(v)));
        delete_val(list);
        return phones;
    }

private:
    cst_lexicon* loaded() const
    {
        if (!m_loaded) {
            m_loaded = true;
            // Flite voices set up the same lexicon when they load.
            std::lock_guard flite(fliteLibraryMutex());
            if (cst_lexicon* shared = cmu_lex_init()) {
                m_lexicon = *shared;
                m_lexicon.addenda = nullptr;
                m_lexicon.lex_addenda = nullptr;
            }
        }
        return m_lexicon.data ? &m_lexicon : nullptr;
    }

    mutable std::mutex m_mutex;
    mutable cst_lexicon m_lexicon{};
    mutable bool m_loaded = false;
};

} // namespace

PronouncingDictionaryPtr cmuDictionary()
{
    static const PronouncingDictionaryPtr dictionary = std::make_shared<CmuDictionary>();
    return dictionary;
}
