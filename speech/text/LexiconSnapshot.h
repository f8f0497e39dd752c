// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

// Lexicon kinds, as GetWords takes them.
enum SpeechLexiconType { SLTUser = 1, SLTApp = 2 };

// Parts of speech of lexicon entries and of the markup's partofsp tag.
enum SpeechPartOfSpeech {
    SPSUnknown = 0,
    SPSNoun = 0x1000,
    SPSVerb = 0x2000,
    SPSModifier = 0x3000,
    SPSFunction = 0x4000,
    SPSInterjection = 0x5000,
};

// One pronunciation of a word in a language.
struct LexiconEntry {
    int langId = 0;
    QString word;
    int partOfSpeech = SPSUnknown;
    QString pronunciation; // the symbolic form, exactly as it was added

    bool operator==(const LexiconEntry&) const = default;
};

class LexiconIndexFile;

// Both lexicons at one moment, as text is read with them. Immutable: a voice
// object takes the current one before each Speak and keeps it for that Speak.
class LexiconSnapshot {
public:
    LexiconSnapshot() = default;
    LexiconSnapshot(std::vector<LexiconEntry> user, std::vector<LexiconEntry> application);
    // The user lexicon from its index file: its words are looked up there,
    // and only the entries met are made; user() makes them all at its first call.
    LexiconSnapshot(std::shared_ptr<const LexiconIndexFile> user, std::vector<LexiconEntry> application);

    const std::vector<LexiconEntry>& user() const;
    const std::vector<LexiconEntry>& application() const { return m_application; }
    bool empty() const;

    // How a word is compared: full-width Latin letters and digits as their
    // half-width forms, and for English (1033) without regard to case.
    static QString matchKey(int langId, QStringView word);

    // The entry that speaks `word` in a language: user entries before
    // application ones; among one lexicon's entries for the word, the first
    // whose part of speech is `partOfSpeech` (when it is not 0), else the
    // first. nullptr when neither lexicon has the word.
    const LexiconEntry* find(int langId, QStringView word, int partOfSpeech = SPSUnknown) const;

    // The longest word of the language that stands in `text` at `pos`
    // (compared by matchKey), with the entry chosen as find() does; its
    // length in characters of `text`, 0 when no word starts there.
    qsizetype longestMatchAt(int langId, QStringView text, qsizetype pos, int partOfSpeech,
                             const LexiconEntry** entry) const;

private:
    struct Index;
    struct UserFile;
    const LexiconEntry* fromFile(int langId, QStringView key, int partOfSpeech) const;
    std::vector<LexiconEntry> m_user;
    std::shared_ptr<UserFile> m_file;
    std::vector<LexiconEntry> m_application;
    std::shared_ptr<const Index> m_index;
};
using LexiconSnapshotPtr = std::shared_ptr<const LexiconSnapshot>;
