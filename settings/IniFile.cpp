#include "settings/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The name in "[name]", or nullopt when the line is no section header.
std::optional<std::string> sectionName(const std::string& line)
{
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// Splits "key = value"; false for lines without "=" or with an empty key.
bool splitKey(const std::string& line, std::string* key, std::string* value)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    *key = trim(line.substr(0, eq));
    if (key->empty() || (*key)[0] == ';')
        return false;
    *value = line.substr(eq + 1);
    return true;
}

} // namespace

IniFile::LoadResult IniFile::load(const std::string& path)
{
    m_lines.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? LoadResult::Missing : LoadResult::CannotOpen;
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return LoadResult::CannotRead;
        }
        if (n == 0)
            break;
        data.append(buffer, size_t(n));
    }
    ::close(fd);

    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        std::string line = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back({std::move(line)});
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return LoadResult::Ok;
}

size_t IniFile::findSection(const std::string& section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i].text);
        if (name && equalsNoCase(*name, section))
            return i;
    }
    return std::string::npos;
}

size_t IniFile::sectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i].text))
        ++i;
    return i;
}

size_t IniFile::findKey(size_t header, const std::string& key) const
{
    const size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        std::string k, v;
        if (splitKey(m_lines[i].text, &k, &v) && equalsNoCase(k, key))
            return i;
    }
    return std::string::npos;
}

bool IniFile::hasSection(const std::string& section) const
{
    return findSection(section) != std::string::npos;
}

std::optional<std::string> IniFile::value(const std::string& section, const std::string& key) const
{
    const size_t header = findSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    const size_t at = findKey(header, key);
    if (at == std::string::npos)
        return std::nullopt;
    std::string k, v;
    splitKey(m_lines[at].text, &k, &v);
    v = trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.size() > MaxValueBytes)
        v.resize(MaxValueBytes);
    return v;
}

void IniFile::setValue(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string line = key + "=" + value;
    size_t header = findSection(section);
    if (header == std::string::npos) {
        m_lines.push_back({"[" + section + "]"});
        m_lines.push_back({line});
        return;
    }
    const size_t at = findKey(header, key);
    if (at != std::string::npos) {
        m_lines[at].text = line;
        return;
    }
    // After the section's last non-blank line, so blank separators stay below it.
    size_t insert = sectionEnd(header);
    while (insert > header + 1 && trim(m_lines[insert - 1].text).empty())
        --insert;
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(insert), {line});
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

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;

    std::string data;
    for (const Line& line : m_lines) {
        data += line.text;
        data += "\r\n";
    }
    bool ok = true;
    size_t written = 0;
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += size_t(n);
    }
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
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
