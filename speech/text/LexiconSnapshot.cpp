#include "speech/text/LexiconSnapshot.h"

#include "speech/core/PhoneConvert.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Lookups

struct LexiconSnapshot::Index {
    // Entries of one word form in one language, user ones first.
    struct Word {
        std::vector<const LexiconEntry*> user;
        std::vector<const LexiconEntry*> application;
    };
    struct Language {
        std::unordered_map<QString, Word> words;
        // The lengths of the language's words by their first two key
        // characters (the first alone for words of one), longest first: a
        // match tries only lengths that exist, and most places none.
        std::unordered_map<std::uint32_t, std::vector<qsizetype>> lengths;
    };
    std::unordered_map<int, Language> languages;
};

namespace {

QChar foldChar(int langId, QChar c)
{
    // Full-width ASCII forms (！ to ～) read as their half-width forms.
    if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
        c = QChar(char16_t(c.unicode() - 0xFEE0));
    if (langId == PhoneConvert::kEnglishUs)
        c = c.toLower();
    return c;
}

// The index key of a word's start: its first two characters, or the first alone.
std::uint32_t startOf(QStringView key)
{
    return std::uint32_t(key[0].unicode()) << 16 | (key.size() > 1 ? key[1].unicode() : 0u);
}

const LexiconEntry* choose(const std::vector<const LexiconEntry*>& entries, int partOfSpeech)
{
    if (entries.empty())
        return nullptr;
    if (partOfSpeech != SPSUnknown)
        for (const LexiconEntry* e : entries)
            if (e->partOfSpeech == partOfSpeech)
                return e;
    return entries.front();
}

} // namespace

LexiconSnapshot::LexiconSnapshot(std::vector<LexiconEntry> user, std::vector<LexiconEntry> application)
    : m_user(std::move(user)), m_application(std::move(application))
{
    auto index = std::make_shared<Index>();
    const auto add = [&](const std::vector<LexiconEntry>& entries, bool isUser) {
        for (const LexiconEntry& e : entries) {
            const QString key = matchKey(e.langId, e.word);
            if (key.isEmpty())
                continue;
            Index::Language& language = index->languages[e.langId];
            Index::Word& word = language.words[key];
            (isUser ? word.user : word.application).push_back(&e);
            std::vector<qsizetype>& lengths = language.lengths[startOf(key)];
            if (std::find(lengths.begin(), lengths.end(), key.size()) == lengths.end())
                lengths.push_back(key.size());
        }
    };
    add(m_user, true);
    add(m_application, false);
    for (auto& [id, language] : index->languages)
        for (auto& [first, lengths] : language.lengths)
            std::sort(lengths.begin(), lengths.end(), std::greater<>());
    m_index = std::move(index);
}

QString LexiconSnapshot::matchKey(int langId, QStringView word)
{
    QString key(word.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < word.size(); ++i)
        key[i] = foldChar(langId, word[i]);
    return key;
}

const LexiconEntry* LexiconSnapshot::find(int langId, QStringView word, int partOfSpeech) const
{
    if (!m_index)
        return nullptr;
    const auto language = m_index->languages.find(langId);
    if (language == m_index->languages.end())
        return nullptr;
    const auto at = language->second.words.find(matchKey(langId, word));
    if (at == language->second.words.end())
        return nullptr;
    if (const LexiconEntry* e = choose(at->second.user, partOfSpeech))
        return e;
    return choose(at->second.application, partOfSpeech);
}

qsizetype LexiconSnapshot::longestMatchAt(int langId, QStringView text, qsizetype pos, int partOfSpeech,
                                          const LexiconEntry** entry) const
{
    if (entry)
        *entry = nullptr;
    if (!m_index || pos < 0 || pos >= text.size())
        return 0;
    const auto language = m_index->languages.find(langId);
    if (language == m_index->languages.end())
        return 0;
    // Words of two or more characters, then of one; one key buffer per
    // thread, so that trying a place allocates nothing.
    thread_local QString key;
    const QChar first = foldChar(langId, text[pos]);
    const QChar second = pos + 1 < text.size() ? foldChar(langId, text[pos + 1]) : QChar();
    const QChar starts[] = {second, QChar()};
    for (int k = second.isNull() ? 1 : 0; k < 2; ++k) {
        const QChar next = starts[k];
        const auto lengths =
            language->second.lengths.find(std::uint32_t(first.unicode()) << 16 | next.unicode());
        if (lengths == language->second.lengths.end())
            continue;
        for (qsizetype length : lengths->second) {
            if (pos + length > text.size())
                continue;
            key.resize(length);
            for (qsizetype i = 0; i < length; ++i)
                key[i] = foldChar(langId, text[pos + i]);
            const auto at = language->second.words.find(key);
            if (at == language->second.words.end())
                continue;
            const LexiconEntry* e = choose(at->second.user, partOfSpeech);
            if (!e)
                e = choose(at->second.application, partOfSpeech);
            if (entry)
                *entry = e;
            return length;
        }
    }
    return 0;
}
