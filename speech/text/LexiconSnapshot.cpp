// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/LexiconSnapshot.h"

#include "speech/core/PhoneConvert.h"
#include "speech/text/LexiconIndexFile.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Lookups

struct LexiconSnapshot::Index {
    // Entries of one word form in one language, user ones first.
    struct Word {
        // Both lists point into the snapshot's own m_user and m_application, so those vectors must
        // not change once the index is built.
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

// The user lexicon's index file, with the entries made from it so far. Many
// voice threads read one snapshot at once.
struct LexiconSnapshot::UserFile {
    std::shared_ptr<const LexiconIndexFile> index;
    // Guards the one-time filling of all, the complete list that user() returns. The mutex below
    // guards only met.
    std::once_flag listed;
    std::vector<LexiconEntry> all;
    std::mutex mutex;
    // Keyed by the entry's number in the index file. Nothing is removed, and each entry has its
    // own allocation, so pointers handed out stay valid while this object lives, even as the map
    // grows.
    std::unordered_map<std::uint32_t, std::unique_ptr<const LexiconEntry>> met;

    // Makes the entry on first use and returns the same pointer for that number afterwards. The
    // lock covers both the lookup and the making, so two threads cannot make the same entry twice.
    const LexiconEntry* entry(std::uint32_t at)
    {
        std::lock_guard lock(mutex);
        std::unique_ptr<const LexiconEntry>& e = met[at];
        if (!e)
            e = std::make_unique<const LexiconEntry>(index->entry(at));
        return e.get();
    }
};

namespace {

// Folds one character to exactly one character, so a key is as long as its word and match lengths
// apply directly to the text. For US English, full-width Ａ (U+FF21) becomes A (U+0041) and then a;
// other languages keep their case.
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
    // The key must not be empty. "ab" gives 0x00610062 and "a" gives 0x00610000. longestMatchAt
    // builds the same value by hand, and the index file's tables use it too, so all of them must
    // change together.
    return std::uint32_t(key[0].unicode()) << 16 | (key.size() > 1 ? key[1].unicode() : 0u);
}

// A part of speech is a preference, not a filter: without an exact match the first entry is
// returned. Null comes back only for an empty list.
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

// The vectors are moved into the members before indexing, because the index keeps the addresses of
// their elements.
LexiconSnapshot::LexiconSnapshot(std::vector<LexiconEntry> user, std::vector<LexiconEntry> application)
    : m_user(std::move(user)), m_application(std::move(application))
{
    auto index = std::make_shared<Index>();
    const auto add = [&](const std::vector<LexiconEntry>& entries, bool isUser) {
        for (const LexiconEntry& e : entries) {
            const QString key = matchKey(e.langId, e.word);
            // An empty word could match nowhere, and startOf needs at least one character.
            if (key.isEmpty())
                continue;
            Index::Language& language = index->languages[e.langId];
            Index::Word& word = language.words[key];
            (isUser ? word.user : word.application).push_back(&e);
            std::vector<qsizetype>& lengths = language.lengths[startOf(key)];
            // Each length is listed once for a start, however many words share it, so a match does
            // not try the same length twice.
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

// The delegated constructor indexes the application entries alone; the user's words are then
// looked up in the file. A null file leaves a snapshot with application entries only.
LexiconSnapshot::LexiconSnapshot(std::shared_ptr<const LexiconIndexFile> user,
                                 std::vector<LexiconEntry> application)
    : LexiconSnapshot(std::vector<LexiconEntry>(), std::move(application))
{
    if (user) {
        m_file = std::make_shared<UserFile>();
        m_file->index = std::move(user);
    }
}

const std::vector<LexiconEntry>& LexiconSnapshot::user() const
{
    if (!m_file)
        return m_user;
    // Making every entry costs time and memory, so it waits for the first caller that wants the
    // whole list. Other threads calling meanwhile wait for it to finish. Lookups do not use this
    // list.
    std::call_once(m_file->listed, [this] {
        const LexiconIndexFile& index = *m_file->index;
        m_file->all.reserve(index.count());
        for (std::uint32_t i = 0; i < index.count(); ++i)
            m_file->all.push_back(index.entry(i));
    });
    return m_file->all;
}

bool LexiconSnapshot::empty() const
{
    return m_user.empty() && m_application.empty() && (!m_file || m_file->index->count() == 0);
}

// The user entry of a key in the index file, chosen as choose() does.
const LexiconEntry* LexiconSnapshot::fromFile(int langId, QStringView key, int partOfSpeech) const
{
    if (!m_file)
        return nullptr;
    const std::span<const std::uint32_t> entries = m_file->index->find(langId, key);
    if (entries.empty())
        return nullptr;
    // The part of speech is read straight from the index, so only the entry that is finally chosen
    // gets made.
    if (partOfSpeech != SPSUnknown)
        for (std::uint32_t at : entries)
            if (m_file->index->partOfSpeech(at) == partOfSpeech)
                return m_file->entry(at);
    return m_file->entry(entries.front());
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
    const QString key = matchKey(langId, word);
    // The file's user entries come first, then user entries in memory, then the application's.
    // Since a missing part of speech falls back to the first entry, a user word hides the
    // application's word even when only the latter has the wanted part of speech.
    if (const LexiconEntry* e = fromFile(langId, key, partOfSpeech))
        return e;
    if (!m_index)
        return nullptr;
    const auto language = m_index->languages.find(langId);
    if (language == m_index->languages.end())
        return nullptr;
    const auto at = language->second.words.find(key);
    if (at == language->second.words.end())
        return nullptr;
    if (const LexiconEntry* e = choose(at->second.user, partOfSpeech))
        return e;
    return choose(at->second.application, partOfSpeech);
}

// Finds the longest lexicon word beginning exactly at pos and returns its length in UTF-16 units,
// or 0 when there is none or pos is outside the text. The entry pointer is optional and is null
// when nothing matches.
qsizetype LexiconSnapshot::longestMatchAt(int langId, QStringView text, qsizetype pos, int partOfSpeech,
                                          const LexiconEntry** entry) const
{
    if (entry)
        *entry = nullptr;
    if ((!m_index && !m_file) || pos < 0 || pos >= text.size())
        return 0;
    const Index::Language* language = nullptr;
    if (m_index) {
        const auto found = m_index->languages.find(langId);
        language = found == m_index->languages.end() ? nullptr : &found->second;
    }
    if (!language && !m_file)
        return 0;
    // Words of two or more characters, then of one; one key buffer and one
    // length list per thread, so that trying a place allocates nothing.
    thread_local QString key;
    thread_local std::vector<qsizetype> lengths;
    const QChar first = foldChar(langId, text[pos]);
    const QChar second = pos + 1 < text.size() ? foldChar(langId, text[pos + 1]) : QChar();
    const QChar starts[] = {second, QChar()};
    // The first round looks up words by two starting characters, the second by one alone, whose
    // low half is 0. At the last character of the text there is no second character, so only the
    // second round runs.
    for (int k = second.isNull() ? 1 : 0; k < 2; ++k) {
        const std::uint32_t start = std::uint32_t(first.unicode()) << 16 | starts[k].unicode();
        lengths.clear();
        if (language) {
            const auto known = language->lengths.find(start);
            if (known != language->lengths.end())
                lengths = known->second;
        }
        if (m_file) {
            // Lengths from the file are merged with those in memory without duplicates, then
            // sorted again, since appending breaks the order: 5, 2 in memory and 4, 2 in the file
            // become 5, 2, 4 and then 5, 4, 2.
            for (std::uint32_t length : m_file->index->lengths(langId, start))
                if (std::find(lengths.begin(), lengths.end(), qsizetype(length)) == lengths.end())
                    lengths.push_back(qsizetype(length));
            std::sort(lengths.begin(), lengths.end(), std::greater<>());
        }
        for (qsizetype length : lengths) {
            // A word longer than the remaining text cannot match, but a shorter one later in the
            // list still may.
            if (pos + length > text.size())
                continue;
            key.resize(length);
            // Must fold just as matchKey does, or the key would miss words that find() would find.
            for (qsizetype i = 0; i < length; ++i)
                key[i] = foldChar(langId, text[pos + i]);
            const LexiconEntry* e = fromFile(langId, key, partOfSpeech);
            if (!e && language) {
                const auto at = language->words.find(key);
                if (at != language->words.end()) {
                    e = choose(at->second.user, partOfSpeech);
                    if (!e)
                        e = choose(at->second.application, partOfSpeech);
                }
            }
            // A listed length only says that some word with this start has it. If "abcd" and "abx"
            // are known, the text "abxy" fails at length 4 and matches at 3.
            if (!e)
                continue;
            if (entry)
                *entry = e;
            // Lengths run downwards and two-character starts come before single characters, so the
            // first hit is the longest.
            return length;
        }
    }
    return 0;
}
