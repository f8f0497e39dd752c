// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

// A settings file in the INI format, held as its lines so that whatever the
// program does not know survives a write. Names match without regard to
// letter case; values are byte strings. The file is read once into an index
// of its sections and keys, so a look-up never rescans it.
class IniFile {
public:
    enum class LoadResult { Ok, Missing, CannotOpen, CannotRead };

    // A bigger file is unreadable: no settings file comes near it.
    static constexpr std::uint64_t MaxFileBytes = 64ull << 20;

    // Only a regular file is read. A folder, a pipe or a device in its place
    // is CannotRead at once, never waited on or read without end.
    LoadResult load(const std::string& path);
    // The file's contents as load() would have read them, and as save() writes them.
    void loadText(const std::string& data);
    std::string text() const;

    // The value of a key: blanks trimmed, one pair of matching quotes
    // removed, at most 2047 bytes. nullopt when the key or section is missing.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    bool hasSection(const std::string& section) const;

    // Replaces the key's value in place, or adds the key at the end of its
    // section, or the section at the end of the file. A value that would not
    // read back unchanged (blanks at its ends, quotes around it) is written in quotes.
    void setValue(const std::string& section, const std::string& key, const std::string& value);

    // Writes the whole file atomically: a temporary file in the same folder,
    // flushed to disk, then renamed over the target, which keeps its owner and
    // mode. Where the new file cannot be given the old one's owner, the target
    // is written in place, after its old text was put on disk beside it to be
    // put back should the write fail. Where no file can be made beside it
    // (a folder this user may not write, a full disk) nothing is written.
    // False leaves the old file whole.
    bool save(const std::string& path) const;

    static constexpr size_t MaxValueBytes = 2047;

private:
    // One line, or a run of lines that are neither section headers nor keys
    // of a section that is looked up, joined by CR LF.
    struct Line {
        std::string text;
        bool run = false;
    };
    using LineIt = std::list<Line>::iterator;
    struct Section {
        LineIt header;
        LineIt end;                                   // the next section header, or the end of the file
        std::unordered_map<std::string, LineIt> keys; // by lower-case name: its first line
    };

    void parse(const std::string& data);
    const Section* findSection(const std::string& section) const;
    LineIt keyInsertPosition(const Section& section);

    std::list<Line> m_lines;
    // By lower-case name: the first section of that name; later ones are never read.
    std::unordered_map<std::string, Section> m_sections;
};
