// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/platform/Lexicon.h"

#include "base/FileIo.h"
#include "base/Logging.h"
#include "speech/core/PhoneConvert.h"
#include "speech/text/LexiconIndexFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

// ---------------------------------------------------------------------------
// The lexicon file
//
// UTF-8 text, lines ending in LF. The first line is the version line
// "orvel-lexicon 1". Every other line is blank, a comment starting with '#',
// or one entry of four fields separated by TAB:
//
//   language id (hex)  TAB  part of speech (hex)  TAB  word  TAB  pronunciation
//
// In the word and the pronunciation a backslash escapes itself and stands
// for TAB, LF and CR as \t, \n and \r. Entries are in the order they were added;
// a change keeps the comments and blank lines where they stand. A file over
// 64 MB, or anything but a regular file, is not read.

namespace {

constexpr char kVersionLine[] = "orvel-lexicon 1";
constexpr std::uint64_t kMaxFileSize = 64 * 1024 * 1024;

QString escapeField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool unescapeField(QStringView text, QString* out)
{
    out->clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            *out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i].unicode()) {
        case u'\\':
            *out += u'\\';
            break;
        case u't':
            *out += u'\t';
            break;
        case u'n':
            *out += u'\n';
            break;
        case u'r':
            *out += u'\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

bool parseHex(QStringView text, int* value)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 16);
    if (!ok || text.isEmpty() || text.startsWith(u'-') || text.startsWith(u'+') || v > 0x7FFFFFFF)
        return false;
    *value = int(v);
    return true;
}

QString formatEntry(const LexiconEntry& e)
{
    return QString::number(e.langId, 16) + u'\t' + QString::number(e.partOfSpeech, 16) + u'\t' +
           escapeField(e.word) + u'\t' + escapeField(e.pronunciation);
}

// Where a file stops being a lexicon, and why.
struct ParseError {
    int line = 0;
    QString what;
    QString text() const { return QStringLiteral("line %1 %2").arg(line).arg(what); }
};

// The entry of one line after the version line; false with what is wrong.
bool parseEntryLine(QStringView line, LexiconEntry* e, QString* what)
{
    const QList<QStringView> fields = line.split(u'\t');
    if (fields.size() != 4)
        *what = QStringLiteral("has %1 fields where 4 are expected (language TAB part of speech TAB "
                               "word TAB pronunciation)")
                    .arg(fields.size());
    else if (!parseHex(fields[0], &e->langId))
        *what = QStringLiteral("has the language id \"%1\", which is no hexadecimal number").arg(fields[0]);
    else if (!parseHex(fields[1], &e->partOfSpeech))
        *what =
            QStringLiteral("has the part of speech \"%1\", which is no hexadecimal number").arg(fields[1]);
    else if (!unescapeField(fields[2], &e->word) || !unescapeField(fields[3], &e->pronunciation))
        *what = QStringLiteral("has a backslash followed by none of \\, t, n and r");
    else if (e->word.isEmpty())
        *what = QStringLiteral("has an empty word");
    return what->isEmpty();
}

// The first line of bytes that is no UTF-8.
int firstLineNotUtf8(const std::string& data)
{
    int n = 1;
    for (std::size_t start = 0; start <= data.size(); ++n) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString line =
            decoder(QByteArrayView(data.data() + start, qsizetype(end - start)));
        if (decoder.hasError())
            return n;
        start = end + 1;
    }
    return n;
}

// Walks a whole file: every line after the version line goes to `entry`
// when it is an entry, else to `other` (comments and blank lines, without
// their line end). False with the first fault when it is no lexicon file.
bool parseLexicon(const std::string& data, const std::function<void(LexiconEntry&&)>& entry,
                  const std::function<void(QStringView)>& other, ParseError* error)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(data.data(), qsizetype(data.size())));
    if (decoder.hasError()) {
        *error = {firstLineNotUtf8(data), QStringLiteral("is not UTF-8 text")};
        return false;
    }
    QList<QStringView> lines = QStringView(text).split(u'\n');
    // The break at the end of the last line starts no line of its own.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (n == 0) {
            // A byte-order mark from an editor is no reason to refuse the file.
            if (line.startsWith(QChar(0xFEFF)))
                line = line.mid(1);
            if (line.trimmed() != QLatin1String(kVersionLine)) {
                *error = {1,
                          QStringLiteral("is not the version line \"%1\"").arg(QLatin1String(kVersionLine))};
                return false;
            }
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            other(line);
            continue;
        }
        LexiconEntry e;
        QString what;
        if (!parseEntryLine(line, &e, &what)) {
            *error = {int(n + 1), what};
            return false;
        }
        entry(std::move(e));
    }
    return true;
}

struct EntryHash {
    std::size_t operator()(const LexiconEntry& e) const noexcept
    {
        return qHashMulti(0, e.langId, e.partOfSpeech, e.word, e.pronunciation);
    }
};

// The user file as a change holds it: its lines in their order, the entries
// among them indexed, so that a change costs the same in a file of any size
// and the comments and blank lines stay where they stand.
class LexiconDocument {
public:
    // The file's contents; a document never parsed is a file still to be made.
    bool parse(const std::string& data, ParseError* error)
    {
        *this = LexiconDocument();
        m_fresh = false;
        return parseLexicon(
            data, [this](LexiconEntry&& e) { add(std::move(e)); },
            [this](QStringView line) {
                m_lines.push_back(Line{line.toString(), {}, false});
            },
            error);
    }
    bool contains(const LexiconEntry& e) const { return m_index.find(e) != m_index.end(); }
    void add(LexiconEntry e)
    {
        m_index.emplace(e, m_lines.size());
        m_lines.push_back(Line{QString(), std::move(e), true});
        ++m_count;
    }
    // The first entry of its kind goes; false when there is none.
    bool remove(const LexiconEntry& e)
    {
        auto [first, last] = m_index.equal_range(e);
        if (first == last)
            return false;
        auto earliest = first;
        for (auto it = first; it != last; ++it)
            if (it->second < earliest->second)
                earliest = it;
        m_lines[earliest->second].isEntry = false;
        m_lines[earliest->second].removed = true;
        m_index.erase(earliest);
        --m_count;
        return true;
    }
    std::size_t count() const { return m_count; }
    std::string format() const
    {
        QString text = QLatin1String(kVersionLine) + u'\n';
        if (m_fresh)
            text += QStringLiteral("# language id\tpart of speech\tword\tpronunciation (see the README)\n");
        for (const Line& line : m_lines) {
            if (line.removed)
                continue;
            text += line.isEntry ? formatEntry(line.entry) : line.text;
            text += u'\n';
        }
        return text.toStdString();
    }

private:
    struct Line {
        QString text; // a line that is no entry, as it stands
        LexiconEntry entry;
        bool isEntry = false;
        bool removed = false;
    };
    std::vector<Line> m_lines;
    std::unordered_multimap<LexiconEntry, std::size_t, EntryHash> m_index; // to the lines of the entries
    std::size_t m_count = 0;
    bool m_fresh = true; // no file yet: it gets a comment on its format
};

using FileIo::ReadResult;
using FileIo::ReadStatus;
using FileIo::Stamp;
using FileIo::stampOf;

HRESULT resultOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return E_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

// The answer for a file that was not read: each says what stands in the way.
HRESULT resultOfRead(const ReadResult& read)
{
    switch (read.status) {
    case ReadStatus::Ok:
    case ReadStatus::Missing:
        return S_OK;
    case ReadStatus::Folder:
        return E_PATH_IS_FOLDER;
    case ReadStatus::NotRegular:
        return E_NOT_REGULAR_FILE;
    case ReadStatus::TooLarge:
        return SPERR_LEXICON_TOO_LARGE;
    case ReadStatus::Failed:
        break;
    }
    return resultOfErrno(read.error);
}

// Reads a lexicon file into `parse` (not called for a missing file). The
// result is S_OK for a missing file, SPERR_LEXICON_UNREADABLE for one that
// is no lexicon, and the reason a file was not read otherwise; *problem then
// says what is wrong, for a message.
HRESULT readLexiconFile(const std::string& path,
                        const std::function<bool(const std::string&, ParseError*)>& parse, Stamp* stamp,
                        std::string* problem, bool* exists = nullptr)
{
    std::string data;
    // Never waits: a pipe or a device in the file's place is refused unread.
    const ReadResult read = FileIo::readRegularFile(path, kMaxFileSize, &data);
    if (stamp)
        *stamp = read.stamp;
    if (exists)
        *exists = read.status != ReadStatus::Missing;
    if (read.status == ReadStatus::Missing)
        return S_OK;
    if (read.status != ReadStatus::Ok) {
        *problem = FileIo::problemOf(read, kMaxFileSize);
        return resultOfRead(read);
    }
    ParseError error;
    if (!parse(data, &error)) {
        *problem = "cannot be parsed: " + error.text().toStdString();
        return SPERR_LEXICON_UNREADABLE;
    }
    return S_OK;
}

// The temporary files of replaceFile for `target`: .NAME.XXXXXX beside it.
bool isTemporaryOf(const std::string& name, const std::string& targetName)
{
    const std::string prefix = "." + targetName + ".";
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + qsizetype(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A change killed while writing leaves its temporary file behind. Called
// under the change lock, when no other change writes one; a file that is
// still open for writing anyway keeps the lock its writer takes on it.
void removeStaleTemporaries(const std::filesystem::path& target)
{
    std::error_code ec;
    const std::string targetName = target.filename().string();
    for (const auto& item : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        const std::string name = item.path().filename().string();
        if (!isTemporaryOf(name, targetName))
            continue;
        const int fd = ::open(item.path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            qCInfo(lcLexicon, "removing %s, left by a change that did not end", item.path().c_str());
            ::unlink(item.path().c_str());
        }
        ::close(fd);
    }
}

// The file a change replaces: through a symbolic link, the file it points at.
std::filesystem::path replacedFile(const std::string& path, std::error_code& ec)
{
    namespace fs = std::filesystem;
    fs::path target = fs::path(path);
    const bool link = fs::is_symlink(fs::symlink_status(target, ec));
    ec.clear(); // a file still to be made is no error
    if (link)
        target = fs::canonical(target, ec);
    return target;
}

// Replaces the file at once: a temporary file beside it, flushed, renamed
// over it, so a reader or a crash never meets half a file.
HRESULT replaceFile(const std::string& path, const std::string& data)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = replacedFile(path, ec);
    if (ec)
        return E_FAIL;
    const fs::path folder = target.parent_path();
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return resultOfErrno(errno);
    // Marks the file as being written, for removeStaleTemporaries.
    ::flock(fd, LOCK_EX | LOCK_NB);
    bool ok = FileIo::writeAll(fd, data);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask)) == 0;
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        error = error ? error : errno;
        ::unlink(temp.c_str());
        return resultOfErrno(error);
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return S_OK;
}

// Holds the user lexicon's lock: one change at a time among every process
// of the user. The lock is on a file of its own, since the lexicon file is
// replaced by each change.
class ChangeLock {
public:
    explicit ChangeLock(const std::string& lexiconPath)
    {
        const std::string lockPath = lexiconPath + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_result = resultOfErrno(errno);
            return;
        }
        // Another process holds it only for one read and one write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_result = E_FAIL;
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                qCWarning(lcLexicon,
                          "the user lexicon %s stayed locked by another change for 10 s; "
                          "this change is not made",
                          lexiconPath.c_str());
                m_result = E_LOCK_VIOLATION;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_result = S_OK;
    }
    ~ChangeLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    HRESULT result() const { return m_result; }

private:
    int m_fd = -1;
    HRESULT m_result = E_FAIL;
};

QString executableFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QString() : QString::fromStdString(exe.parent_path().string());
}

// A user file of this size or more is read through an index file beside it
// (NAME.index), made from it and remade when it changes: the text stays the
// user's, and the index is only ever a copy of what it says.
constexpr std::uint64_t kIndexedBytes = 256 * 1024;
constexpr char kIndexSuffix[] = ".index";

LexiconIndexFile::Source sourceOf(const Stamp& stamp)
{
    return {std::uint64_t(stamp.dev), std::uint64_t(stamp.ino), std::int64_t(stamp.size), stamp.mtimeNs,
            stamp.ctimeNs};
}

// Puts an index file in place at once: written beside it under a name of its
// own, then renamed over it, so that two processes making it at the same
// time each leave a whole one and a reader never maps half of one. A folder
// that takes no files only leaves the reading without an index.
bool writeIndex(const std::string& path, const std::string& data)
{
    const std::filesystem::path target(path);
    removeStaleTemporaries(target);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        qCInfo(lcLexicon, "no index file for the user lexicon: %s", std::strerror(errno));
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB); // marks it as being written, for removeStaleTemporaries
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = FileIo::writeAll(fd, data) && ::fchmod(fd, 0666 & ~mask) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        qCInfo(lcLexicon, "no index file for the user lexicon: %s", std::strerror(errno));
        ::unlink(temp.c_str());
    }
    return ok;
}

// Where the index of a user file goes when its own folder takes none: the
// user's cache folder, under a name made from the file's path.
std::string cachedIndexPath(const std::string& path)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/orvel");
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1);
    return (folder + QStringLiteral("/lexicon-") + QString::fromLatin1(hash.toHex().left(16)) +
            QLatin1String(kIndexSuffix))
        .toStdString();
}

// What this process knows of the files, shared by its voice objects.
class LexiconCache {
public:
    static LexiconCache& instance()
    {
        static LexiconCache cache;
        return cache;
    }

    // *userResult: S_OK, or why the user file could not be used.
    LexiconSnapshotPtr current(HRESULT* userResult = nullptr)
    {
        const std::string userPath = Lexicon::userFilePath().toStdString();
        const std::string appPath = Lexicon::applicationFilePath().toStdString();
        std::lock_guard lock(m_mutex);
        bool changed = !m_snapshot;
        // A file is read again, and a fault in it told again, only once it changed.
        if (userPath != m_userPath || stampOf(userPath) != m_userStamp) {
            m_userPath = userPath;
            std::string problem;
            m_userResult = readUser(userPath, &problem);
            if (Failed(m_userResult))
                qCWarning(lcLexicon, "the user lexicon %s %s; it is read as empty and left as it is",
                          userPath.c_str(), problem.c_str());
            else
                qCInfo(lcLexicon, "user lexicon %s: %zu entries%s", userPath.c_str(),
                       m_userIndex ? m_userIndex->count() : m_userEntries.size(),
                       m_userIndex ? " (from its index file)" : "");
            changed = true;
        }
        if (appPath != m_appPath || stampOf(appPath) != m_appStamp) {
            m_appPath = appPath;
            std::string problem = "does not exist";
            bool exists = false;
            if (Failed(readEntries(appPath, &m_appEntries, &m_appStamp, &problem, &exists)) || !exists)
                qCWarning(lcLexicon, "the application lexicon %s %s", appPath.c_str(), problem.c_str());
            changed = true;
        }
        if (changed && m_userIndex)
            m_snapshot = std::make_shared<const LexiconSnapshot>(m_userIndex, m_appEntries);
        else if (changed)
            m_snapshot = std::make_shared<const LexiconSnapshot>(m_userEntries, m_appEntries);
        if (userResult)
            *userResult = m_userResult;
        return m_snapshot;
    }

private:
    // The user file's entries: through its index file when it is a large
    // one, the index made anew when there is none for the file as it stands.
    HRESULT readUser(const std::string& path, std::string* problem)
    {
        m_userIndex.reset();
        const std::string indexPath = path + kIndexSuffix;
        const Stamp stamp = stampOf(path);
        const std::string cachedPath = cachedIndexPath(path);
        if (stamp.exists && std::uint64_t(stamp.size) >= kIndexedBytes) {
            for (const std::string& p : {indexPath, cachedPath}) {
                if ((m_userIndex = LexiconIndexFile::open(p, sourceOf(stamp)))) {
                    m_userEntries.clear();
                    m_userStamp = stamp;
                    return S_OK;
                }
            }
        }
        const HRESULT hr = readEntries(path, &m_userEntries, &m_userStamp, problem);
        if (Failed(hr) || !m_userStamp.exists || std::uint64_t(m_userStamp.size) < kIndexedBytes)
            return hr;
        const std::string data = LexiconIndexFile::build(sourceOf(m_userStamp), m_userEntries);
        // Beside the file where its folder takes it, else in the user's cache folder.
        for (const std::string& p : {indexPath, cachedPath}) {
            if (p == cachedPath)
                QDir().mkpath(QFileInfo(QString::fromStdString(p)).path());
            if (writeIndex(p, data) && (m_userIndex = LexiconIndexFile::open(p, sourceOf(m_userStamp)))) {
                m_userEntries = {};
                return hr;
            }
        }
        // Without an index every new process reads the whole text again: said once.
        static std::once_flag told;
        std::call_once(told, [&] {
            qCWarning(lcLexicon,
                      "the user lexicon %s has no index file, beside it or in %s: each start reads all of it",
                      path.c_str(),
                      QFileInfo(QString::fromStdString(cachedPath)).path().toUtf8().constData());
        });
        return hr;
    }

    static HRESULT readEntries(const std::string& path, std::vector<LexiconEntry>* entries, Stamp* stamp,
                               std::string* problem, bool* exists = nullptr)
    {
        entries->clear();
        const HRESULT hr = readLexiconFile(
            path,
            [&](const std::string& data, ParseError* error) {
                return parseLexicon(
                    data, [&](LexiconEntry&& e) { entries->push_back(std::move(e)); }, [](QStringView) {},
                    error);
            },
            stamp, problem, exists);
        if (Failed(hr))
            entries->clear();
        return hr;
    }

    std::mutex m_mutex;
    std::string m_userPath, m_appPath;
    Stamp m_userStamp, m_appStamp;
    HRESULT m_userResult = S_OK;
    std::vector<LexiconEntry> m_userEntries, m_appEntries;
    std::shared_ptr<const LexiconIndexFile> m_userIndex; // instead of m_userEntries
    LexiconSnapshotPtr m_snapshot;
};

bool isBlankWord(const QString& word)
{
    return std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() <= 32; });
}

bool hasPhoneSet(int langId)
{
    return langId == PhoneConvert::kJapanese || langId == PhoneConvert::kEnglishUs;
}

} // namespace

namespace Lexicon {

QString userFilePath()
{
    return QString::fromStdString(FileIo::userBaseFolder("XDG_DATA_HOME", ".local/share")) +
           QStringLiteral("/orvel/lexicon.txt");
}

QString applicationFilePath()
{
    static const QString path = [] {
        // Not lexicon.txt: under the prefix ~/.local, share/orvel is also the
        // user's data folder, and the shipped file must never be taken for the user's.
        const QString name = QStringLiteral("share/orvel/application-lexicon.txt");
        const QString folder = executableFolder();
        // bin/ beside share/ when installed; app/, tests/ and bench/ beside share/ in the build.
        const QString beside = QDir::cleanPath(folder + QStringLiteral("/../") + name);
        // A speech-dispatcher module sits a folder deeper: lib/speech-dispatcher-modules/.
        const QString deeper = QDir::cleanPath(folder + QStringLiteral("/../../") + name);
        return QFileInfo::exists(beside) || !QFileInfo::exists(deeper) ? beside : deeper;
    }();
    return path;
}

LexiconSnapshotPtr current()
{
    return LexiconCache::instance().current();
}

bool wordFitsARow(QStringView word)
{
    return !word.contains(u'\t') && !word.contains(u'\n') && !word.contains(u'\r');
}

} // namespace Lexicon

// ---------------------------------------------------------------------------
// The lexicon object

namespace {

// Whether a change may replace the file: one marked read-only stays as it
// is, even where the folder would let it be renamed over.
bool mayReplace(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || ((st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0);
}

// The user file opened for changes: locked and read, written when done.
class UserFileChange {
public:
    UserFileChange() : m_path(Lexicon::userFilePath().toStdString())
    {
        if (!QDir().mkpath(QFileInfo(QString::fromStdString(m_path)).absolutePath())) {
            m_result = E_ACCESSDENIED;
            return;
        }
        m_lock = std::make_unique<ChangeLock>(m_path);
        if (Failed(m_lock->result())) {
            m_result = m_lock->result();
            return;
        }
        std::error_code ec;
        const std::filesystem::path target = replacedFile(m_path, ec);
        if (!ec)
            removeStaleTemporaries(target);
        std::string problem;
        m_result = readLexiconFile(
            m_path,
            [this](const std::string& data, ParseError* error) { return document.parse(data, error); },
            nullptr, &problem);
        if (Succeeded(m_result) && !mayReplace(m_path)) {
            problem = "is read-only";
            m_result = E_ACCESSDENIED;
        }
        if (Failed(m_result))
            qCWarning(lcLexicon, "the user lexicon %s %s; it is not changed", m_path.c_str(),
                      problem.c_str());
    }
    HRESULT result() const { return m_result; }
    HRESULT write()
    {
        const HRESULT written = replaceFile(m_path, document.format());
        if (Failed(written))
            qCWarning(lcLexicon, "the user lexicon %s cannot be written (0x%08X)", m_path.c_str(),
                      unsigned(written));
        else
            qCInfo(lcLexicon, "user lexicon %s: %zu entries written", m_path.c_str(), document.count());
        return written;
    }

    LexiconDocument document;
    bool changed = false;

private:
    std::string m_path;
    std::unique_ptr<ChangeLock> m_lock;
    HRESULT m_result = E_FAIL;
};

// Applies one change: to the open batch, or to the file at once. `change`
// answers S_OK when it changed the entries.
HRESULT changeUserLexicon(UserFileChange* batch, const std::function<HRESULT(LexiconDocument&)>& change)
{
    if (batch) {
        if (Failed(batch->result()))
            return batch->result();
        const HRESULT hr = change(batch->document);
        batch->changed = batch->changed || hr == S_OK;
        return hr;
    }
    UserFileChange file;
    if (Failed(file.result()))
        return file.result();
    const HRESULT hr = change(file.document);
    return hr == S_OK ? file.write() : hr;
}

HRESULT checkEntry(const QString& word, int langId, const QString& pronunciation)
{
    // A row of `list` and of the lexicon text file is one line of fields
    // apart by TABs: a word with either, or a pronunciation with a line
    // break, would come back as another entry or none.
    if (isBlankWord(word) || !Lexicon::wordFitsARow(word) || pronunciation.contains(u'\n') ||
        pronunciation.contains(u'\r'))
        return E_INVALIDARG;
    if (hasPhoneSet(langId))
        return PhoneConvert::phoneToId(langId, pronunciation).empty() ? E_INVALIDARG : S_OK;
    return isBlankWord(pronunciation) ? E_INVALIDARG : S_OK;
}

} // namespace

HRESULT SpLexiconWords::Item(int index, const SpLexiconWord** word) const
{
    if (!word)
        return E_POINTER;
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    *word = &m_items[std::size_t(index)];
    return S_OK;
}

struct SpLexicon::Batch {
    UserFileChange file;
};

SpLexicon::SpLexicon() = default;

SpLexicon::~SpLexicon()
{
    // Changes of a batch never ended are still the user's.
    if (m_batch)
        EndChanges();
}

HRESULT SpLexicon::BeginChanges()
{
    if (m_batch)
        return SPERR_UNINITIALIZED;
    auto batch = std::make_unique<Batch>();
    if (const HRESULT hr = batch->file.result(); Failed(hr))
        return hr;
    m_batch = std::move(batch);
    return S_OK;
}

HRESULT SpLexicon::EndChanges()
{
    if (!m_batch)
        return SPERR_UNINITIALIZED;
    const std::unique_ptr<Batch> batch = std::move(m_batch);
    return batch->file.changed ? batch->file.write() : S_OK;
}

HRESULT SpLexicon::create(std::unique_ptr<SpLexicon>* lexicon)
{
    if (!lexicon)
        return E_POINTER;
    lexicon->reset(new SpLexicon());
    return S_OK;
}

HRESULT SpLexicon::GetWords(int kind, SpLexiconWords* words) const
{
    if (!words)
        return E_POINTER;
    if (kind <= 0 || (kind & ~(SLTUser | SLTApp)) != 0)
        return E_INVALIDARG;
    HRESULT userResult = S_OK;
    const LexiconSnapshotPtr snapshot = LexiconCache::instance().current(&userResult);
    if ((kind & SLTUser) && Failed(userResult))
        return userResult;

    // One word per language and spelling, in the order of its first entry.
    std::vector<SpLexiconWord> items;
    std::unordered_map<QString, std::size_t> at;
    const auto add = [&](const std::vector<LexiconEntry>& entries) {
        for (const LexiconEntry& e : entries) {
            const QString key = QString::number(e.langId, 16) + u'\t' + e.word;
            auto [it, fresh] = at.try_emplace(key, items.size());
            if (fresh) {
                SpLexiconWord word;
                word.LangId = e.langId;
                word.Word = e.word;
                items.push_back(std::move(word));
            }
            SpLexiconPronunciation p;
            p.LangId = e.langId;
            p.PartOfSpeech = e.partOfSpeech;
            p.Symbolic = e.pronunciation;
            if (hasPhoneSet(e.langId))
                p.PhoneIds = PhoneConvert::phoneToId(e.langId, e.pronunciation);
            items[it->second].Pronunciations.push_back(std::move(p));
        }
    };
    if (kind & SLTUser)
        add(snapshot->user());
    if (kind & SLTApp)
        add(snapshot->application());
    *words = SpLexiconWords(std::move(items));
    return S_OK;
}

HRESULT SpLexicon::AddPronunciation(const QString& word, int langId, int partOfSpeech,
                                    const QString& pronunciation)
{
    if (const HRESULT hr = checkEntry(word, langId, pronunciation); Failed(hr))
        return hr;
    const LexiconEntry entry{langId, word, partOfSpeech, pronunciation};
    bool present = false;
    const HRESULT hr = changeUserLexicon(m_batch ? &m_batch->file : nullptr, [&](LexiconDocument& document) {
        if (document.contains(entry)) {
            present = true;
            return S_FALSE; // nothing to write
        }
        document.add(entry);
        return S_OK;
    });
    if (present)
        return SP_ALREADY_IN_LEX;
    return hr;
}

HRESULT SpLexicon::RemovePronunciation(const QString& word, int langId, int partOfSpeech,
                                       const QString& pronunciation)
{
    const LexiconEntry entry{langId, word, partOfSpeech, pronunciation};
    bool missing = false;
    const HRESULT hr = changeUserLexicon(m_batch ? &m_batch->file : nullptr, [&](LexiconDocument& document) {
        if (!document.remove(entry)) {
            missing = true;
            return SPERR_NOT_IN_LEX;
        }
        return S_OK;
    });
    return missing ? SPERR_NOT_IN_LEX : hr;
}

// ---------------------------------------------------------------------------
// The phone converter

HRESULT SpPhoneConverter::create(std::unique_ptr<SpPhoneConverter>* converter)
{
    if (!converter)
        return E_POINTER;
    converter->reset(new SpPhoneConverter());
    return S_OK;
}

HRESULT SpPhoneConverter::get_LanguageId(int* langId) const
{
    if (!langId)
        return E_POINTER;
    *langId = m_langId;
    return S_OK;
}

HRESULT SpPhoneConverter::put_LanguageId(int langId)
{
    if (!hasPhoneSet(langId))
        return SPERR_UNSUPPORTED_LANG;
    m_langId = langId;
    return S_OK;
}

HRESULT SpPhoneConverter::PhoneToId(const QString& phonemes, std::vector<int>* ids) const
{
    if (!ids)
        return E_POINTER;
    if (!m_langId)
        return SPERR_UNINITIALIZED;
    std::vector<int> converted = PhoneConvert::phoneToId(m_langId, phonemes);
    if (converted.empty())
        return E_INVALIDARG;
    *ids = std::move(converted);
    return S_OK;
}

HRESULT SpPhoneConverter::IdToPhone(const std::vector<int>& ids, QString* phonemes) const
{
    if (!phonemes)
        return E_POINTER;
    if (!m_langId)
        return SPERR_UNINITIALIZED;
    QString text = PhoneConvert::idToPhone(m_langId, ids);
    if (text.isEmpty())
        return E_INVALIDARG;
    *phonemes = std::move(text);
    return S_OK;
}
