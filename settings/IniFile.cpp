// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include "base/FileIo.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Names compare as strncasecmp does, by the locale's lower case of each byte.
std::string folded(std::string_view s)
{
    std::string f(s);
    for (char& c : f)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return f;
}

// The name in "[name]", or nullopt when the line is no section header.
std::optional<std::string_view> sectionName(std::string_view line)
{
    const std::string_view t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Splits "key = value"; false for lines without "=" or with an empty key.
bool splitKey(std::string_view line, std::string_view* key, std::string_view* value)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    *key = trim(line.substr(0, eq));
    if (key->empty() || (*key)[0] == ';')
        return false;
    *value = line.substr(eq + 1);
    return true;
}

bool quotedPair(std::string_view v)
{
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

// The text that reads back as value.
std::string written(const std::string& value)
{
    if (trim(value).size() == value.size() && !quotedPair(value))
        return value;
    return '"' + value + '"';
}

// Rewrites the file itself: its owner, mode and links stay as they are.
bool writeInPlace(const std::string& target, const std::string& data)
{
    // Without waiting, should a pipe have taken the file's place meanwhile.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = FileIo::writeAll(fd, data) && ::ftruncate(fd, off_t(data.size())) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Rewrites a file that a new one could not replace without taking it from
// its owner. A write in place can stop half-way (a full disk), so the old
// text is first put on disk whole in `backup`, the temporary file beside it
// (open as backupFd), and put back when the new one could not be written.
// Should even that fail, the copy is renamed into the file's place: whole,
// though now this user's.
bool writeInPlaceWithBackup(int backupFd, const std::string& backup, const std::string& target,
                            const std::string& data, mode_t mode)
{
    std::string old;
    bool kept =
        FileIo::readRegularFile(target, IniFile::MaxFileBytes, &old).status == FileIo::ReadStatus::Ok &&
        FileIo::writeAll(backupFd, old) && ::fchmod(backupFd, mode) == 0 && ::fsync(backupFd) == 0;
    kept = ::close(backupFd) == 0 && kept;
    if (!kept) {
        ::unlink(backup.c_str());
        return false;
    }
    syncFolder(std::filesystem::path(backup).parent_path());
    const bool written = writeInPlace(target, data);
    if (written || writeInPlace(target, old))
        ::unlink(backup.c_str());
    else
        ::rename(backup.c_str(), target.c_str());
    return written;
}

// The length of a run without its trailing blank lines; npos when all are blank.
size_t withoutTrailingBlankLines(const std::string& run)
{
    size_t end = run.size();
    for (;;) {
        const size_t lf = end == 0 ? std::string::npos : run.rfind('\n', end - 1);
        const size_t begin = lf == std::string::npos ? 0 : lf + 1;
        if (!trim(std::string_view(run).substr(begin, end - begin)).empty())
            return end;
        if (lf == std::string::npos)
            return std::string::npos;
        end = lf - 1; // before the CR LF that joins the lines
    }
}

} // namespace

IniFile::LoadResult IniFile::load(const std::string& path)
{
    m_lines.clear();
    m_sections.clear();
    std::string data;
    // A pipe or a device named as the settings file is refused, not waited on.
    const FileIo::ReadResult r = FileIo::readRegularFile(path, MaxFileBytes, &data);
    switch (r.status) {
    case FileIo::ReadStatus::Ok:
        break;
    case FileIo::ReadStatus::Missing:
        return LoadResult::Missing;
    case FileIo::ReadStatus::Failed:
        return r.opened ? LoadResult::CannotRead : LoadResult::CannotOpen;
    case FileIo::ReadStatus::Folder:
    case FileIo::ReadStatus::NotRegular:
    case FileIo::ReadStatus::TooLarge:
        return LoadResult::CannotRead;
    }
    parse(data);
    return LoadResult::Ok;
}

void IniFile::loadText(const std::string& data)
{
    m_lines.clear();
    m_sections.clear();
    parse(data);
}

std::string IniFile::text() const
{
    std::string data;
    for (const Line& line : m_lines) {
        data += line.text;
        data += "\r\n";
    }
    return data;
}

void IniFile::parse(const std::string& data)
{
    // The first section of a name, while its lines are being read.
    Section* current = nullptr;
    size_t start = 0;
    while (start < data.size()) {
        const size_t end = data.find('\n', start);
        std::string_view line(data.data() + start, (end == std::string::npos ? data.size() : end) - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view key, value;
        if (const auto name = sectionName(line)) {
            const LineIt header = m_lines.insert(m_lines.end(), Line{std::string(line)});
            if (current)
                current->end = header;
            const auto [section, added] = m_sections.try_emplace(folded(*name));
            current = added ? &section->second : nullptr;
            if (current) {
                current->header = header;
                current->end = m_lines.end();
            }
        } else if (current && splitKey(line, &key, &value)) {
            current->keys.try_emplace(folded(key), m_lines.insert(m_lines.end(), Line{std::string(line)}));
        } else if (!m_lines.empty() && m_lines.back().run) {
            m_lines.back().text.append("\r\n").append(line);
        } else {
            m_lines.push_back(Line{std::string(line), true});
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

const IniFile::Section* IniFile::findSection(const std::string& section) const
{
    const auto found = m_sections.find(folded(section));
    return found == m_sections.end() ? nullptr : &found->second;
}

bool IniFile::hasSection(const std::string& section) const
{
    return findSection(section) != nullptr;
}

std::optional<std::string> IniFile::value(const std::string& section, const std::string& key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const auto at = s->keys.find(folded(key));
    if (at == s->keys.end())
        return std::nullopt;
    std::string_view k, v;
    splitKey(at->second->text, &k, &v);
    v = trim(v);
    if (quotedPair(v))
        v = v.substr(1, v.size() - 2);
    return std::string(v.substr(0, MaxValueBytes));
}

// After the section's last non-blank line, so blank separators stay below it.
IniFile::LineIt IniFile::keyInsertPosition(const Section& section)
{
    LineIt at = section.end;
    while (std::prev(at) != section.header && std::prev(at)->run) {
        Line& run = *std::prev(at);
        const size_t keep = withoutTrailingBlankLines(run.text);
        if (keep == std::string::npos) {
            --at;
            continue;
        }
        if (keep < run.text.size()) {
            at = m_lines.insert(at, Line{run.text.substr(keep + 2), true});
            run.text.resize(keep);
        }
        break;
    }
    return at;
}

void IniFile::setValue(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string line = key + "=" + written(value);
    const auto found = m_sections.find(folded(section));
    if (found == m_sections.end()) {
        const LineIt header = m_lines.insert(m_lines.end(), Line{"[" + section + "]"});
        for (auto& [name, s] : m_sections)
            if (s.end == m_lines.end())
                s.end = header;
        Section& added = m_sections[folded(section)];
        added.header = header;
        added.end = m_lines.end();
        added.keys.emplace(folded(key), m_lines.insert(m_lines.end(), Line{line}));
        return;
    }
    Section& s = found->second;
    const auto at = s.keys.find(folded(key));
    if (at != s.keys.end()) {
        at->second->text = line;
        return;
    }
    s.keys.emplace(folded(key), m_lines.insert(keyInsertPosition(s), Line{line}));
}

bool IniFile::save(const std::string& path) const
{
    namespace fs = std::filesystem;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // Through a symbolic link, replace the file it points at, not the link.
    std::error_code ec;
    const fs::path target = exists ? fs::canonical(path, ec) : fs::path(path);
    if (ec)
        return false;
    // A file marked read-only stays as it is, even for a user who could
    // rename over it.
    if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
        return false;

    const std::string data = text();
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    // Nothing beside the file (a folder this user may not write, no inode
    // left) means no way back from a write in place that stops half-way:
    // the old file stays as it is.
    if (fd < 0)
        return false;
    // A new file belongs to whoever writes it: it must take the old one's
    // owner, or the old file is written in place.
    struct stat own {};
    if (exists && (::fstat(fd, &own) != 0 || ((own.st_uid != st.st_uid || own.st_gid != st.st_gid) &&
                                              ::fchown(fd, st.st_uid, st.st_gid) != 0)))
        return writeInPlaceWithBackup(fd, temp, target, data, st.st_mode & 07777);
    bool ok = FileIo::writeAll(fd, data);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask)) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself is on disk only once the folder is.
    syncFolder(folder);
    return true;
}
