// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"
#include "speech/text/LexiconSnapshot.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

// The lexicon files: the user's own, shared by every process of the user,
// and the read-only one installed with the program.
namespace Lexicon {

// $XDG_DATA_HOME/orvel/lexicon.txt (XDG_DATA_HOME defaults to ~/.local/share).
QString userFilePath();
// application-lexicon.txt in the program's data folder: share/orvel beside
// the build or under the install prefix, found from the executable's folder.
QString applicationFilePath();

// Both lexicons as the files hold them now. A file is read again only when
// it changed since the last call (its identity, size and change time); an
// unreadable user file counts as empty here, is told once per state of the
// file (with the line and the fault), and is never rewritten. Only regular
// files of at most 64 MB are read, and none is waited on.
LexiconSnapshotPtr current();

// False for a word with a TAB or a line break, which no row of the lexicon
// text file can hold: AddPronunciation refuses it.
bool wordFitsARow(QStringView word);

} // namespace Lexicon

// A word with its pronunciations, as GetWords lists it.
struct SpLexiconPronunciation {
    int LangId = 0;
    int PartOfSpeech = SPSUnknown;
    QString Symbolic;
    std::vector<int> PhoneIds; // empty when the language has no phone set here
};
struct SpLexiconWord {
    int LangId = 0;
    QString Word;
    std::vector<SpLexiconPronunciation> Pronunciations;
};

// A collection of words in the lexicon's order (the order entries were added).
class SpLexiconWords {
public:
    SpLexiconWords() = default;
    explicit SpLexiconWords(std::vector<SpLexiconWord> items) : m_items(std::move(items)) {}
    int Count() const { return int(m_items.size()); }
    HRESULT Item(int index, const SpLexiconWord** word) const;

private:
    std::vector<SpLexiconWord> m_items;
};

// The lexicon object: lists both lexicons and changes the user's.
//   AddPronunciation: S_OK; SP_ALREADY_IN_LEX (success, nothing added) when
//   the same entry is there; E_INVALIDARG for a blank word, a word with a
//   TAB or a line break, a pronunciation with a line break, or one the
//   language's phone converter rejects; SPERR_LEXICON_UNREADABLE when the
//   user file cannot be parsed, SPERR_LEXICON_TOO_LARGE when it is over
//   64 MB, E_PATH_IS_FOLDER or E_NOT_REGULAR_FILE when something else stands
//   in its place (each leaves it untouched); E_ACCESSDENIED when it is
//   read-only; E_DISK_FULL or E_FAIL when it cannot be written.
//   RemovePronunciation: S_OK, SPERR_NOT_IN_LEX, and the same failures.
//   GetWords of the user lexicon fails with the same codes as a change
//   when its file cannot be used.
class SpLexicon {
public:
    static HRESULT create(std::unique_ptr<SpLexicon>* lexicon);
    ~SpLexicon();

    HRESULT GetWords(int kind, SpLexiconWords* words) const;
    HRESULT AddPronunciation(const QString& word, int langId, int partOfSpeech, const QString& pronunciation);
    HRESULT RemovePronunciation(const QString& word, int langId, int partOfSpeech,
                                const QString& pronunciation);

    // Many changes in one: from BeginChanges to EndChanges the user file
    // stays locked, each change answers as it would alone, and the file is
    // written once at the end. BeginChanges fails as a change would (an
    // unparsable file, a lock held too long); EndChanges reports the write.
    HRESULT BeginChanges();
    HRESULT EndChanges();

private:
    SpLexicon();
    struct Batch;
    std::unique_ptr<Batch> m_batch;
};

// Converts pronunciations of a language to phone ids and back.
class SpPhoneConverter {
public:
    static HRESULT create(std::unique_ptr<SpPhoneConverter>* converter);

    HRESULT get_LanguageId(int* langId) const;
    // SPERR_UNSUPPORTED_LANG for a language without a phone set here (1041 and 1033 have one).
    HRESULT put_LanguageId(int langId);
    // E_INVALIDARG when the language cannot speak the pronunciation;
    // SPERR_UNINITIALIZED before a language is set.
    HRESULT PhoneToId(const QString& phonemes, std::vector<int>* ids) const;
    HRESULT IdToPhone(const std::vector<int>& ids, QString* phonemes) const;

private:
    SpPhoneConverter() = default;
    int m_langId = 0;
};
