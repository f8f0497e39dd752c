#pragma once

#include <optional>
#include <string>
#include <vector>

// A settings file in the INI format, held as its lines so that whatever the
// program does not know survives a write. Names match without regard to
// letter case; values are byte strings.
class IniFile {
public:
    enum class LoadResult { Ok, Missing, CannotOpen, CannotRead };

    LoadResult load(const std::string& path);

    // The value of a key: blanks trimmed, one pair of matching quotes
    // removed, at most 2047 bytes. nullopt when the key or section is missing.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    bool hasSection(const std::string& section) const;

    // Replaces the key's value in place, or adds the key at the end of its
    // section, or the section at the end of the file.
    void setValue(const std::string& section, const std::string& key, const std::string& value);

    // Writes the whole file atomically: a temporary file in the same folder,
    // flushed to disk, then renamed over the target. False leaves the old file whole.
    bool save(const std::string& path) const;

    static constexpr size_t MaxValueBytes = 2047;

private:
    struct Line {
        std::string text;
    };
    // Index of the section's header line, or npos.
    size_t findSection(const std::string& section) const;
    // Index of the key's line within the section starting at header, or npos.
    size_t findKey(size_t header, const std::string& key) const;
    size_t sectionEnd(size_t header) const;

    std::vector<Line> m_lines;
};
