// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

// The readings KANJIDIC gives each kanji of JIS X 0208, for the kanji that
// MeCab's dictionary does not know: the first on'yomi and the first kun'yomi
// (without okurigana), both in katakana as the voice says them (コウ as コー).
class Kanjidic {
public:
    // Where Debian's kanjidic package puts the file.
    static constexpr const char* kDefaultPath = "/usr/share/edict/kanjidic";

    // Reads a KANJIDIC file in EUC-JP; empty when it cannot be read.
    explicit Kanjidic(const QString& path);

    // The table of the default file, loaded on first use.
    static const Kanjidic& shared();

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }

    // Empty when the kanji has no reading of that kind or is not in the file.
    QString on(char32_t kanji) const;
    QString kun(char32_t kanji) const;

private:
    struct Entry {
        char32_t kanji;
        quint32 offset; // into m_kana: on'yomi, then kun'yomi
        quint8 onLength;
        quint8 kunLength;
    };
    const Entry* find(char32_t kanji) const;

    std::vector<Entry> m_entries; // sorted by kanji
    QString m_kana;
};
