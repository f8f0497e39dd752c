// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/text/LexiconSnapshot.h"

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A lexicon's entries and their lookup tables in one file, read as it is
// and used in place: a reading of a large user lexicon then makes only the
// entries of the words it meets. It is made from the text
// file and belongs to one state of it, named by the text's stamp; a file
// for another state, or one that is not whole, is never used.
class LexiconIndexFile {
public:
    // What names one state of the text file (FileIo::Stamp's fields).
    struct Source {
        std::uint64_t dev = 0, ino = 0;
        std::int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Source&) const = default;
    };

    // The file's bytes for the entries of the text in state `source`.
    static std::string build(const Source& source, const std::vector<LexiconEntry>& entries);
    // Reads the file at path when it is whole and made for `source`; nullptr otherwise.
    static std::shared_ptr<const LexiconIndexFile> open(const std::string& path, const Source& source);
    ~LexiconIndexFile();
    LexiconIndexFile(const LexiconIndexFile&) = delete;
    LexiconIndexFile& operator=(const LexiconIndexFile&) = delete;

    std::size_t count() const { return m_count; }
    LexiconEntry entry(std::uint32_t index) const;
    int partOfSpeech(std::uint32_t index) const;
    // The entries of a word of a language by its match key, in the file's order.
    std::span<const std::uint32_t> find(int langId, QStringView key) const;
    // The lengths of the language's words that start with `start` (first two
    // key characters), longest first.
    std::span<const std::uint32_t> lengths(int langId, std::uint32_t start) const;

private:
    LexiconIndexFile() = default;
    struct Layout;
    const std::uint32_t* words(std::uint32_t offset, std::uint32_t count) const;
    QStringView text(std::uint32_t offset, std::uint32_t length) const;

    std::string m_bytesRead;
    const unsigned char* m_data = nullptr;
    std::size_t m_bytes = 0;
    std::size_t m_count = 0;
    std::unique_ptr<Layout> m_layout;
};
