#include "speech/platform/Lexicon.h"

#include "base/FileIo.h"
#include "base/Logging.h"
#include "speech/core/PhoneConvert.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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
// for TAB, LF and CR as \t, \n and \r. Entries are in the order they were added.

namespace {

constexpr char kVersionLine[] = "orvel-lexicon 1";
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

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

// Parses a whole file; false (and *entries untouched) when it is not one.
bool parseLexicon(const std::string& data, std::vector<LexiconEntry>* entries)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(data.data(), qsizetype(data.size())));
    if (decoder.hasError())
        return false;
    const QStringList lines = text.split(u'\n');
    std::vector<LexiconEntry> parsed;
    bool versionSeen = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!versionSeen) {
            // A byte-order mark from an editor is no reason to refuse the file.
            if (line.startsWith(QChar(0xFEFF)))
                line = line.mid(1);
            if (line.trimmed() != QLatin1String(kVersionLine))
                return false;
            versionSeen = true;
            continue;
        }
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QList<QStringView> fields = line.split(u'\t');
        LexiconEntry e;
        if (fields.size() != 4 || !parseHex(fields[0], &e.langId) || !parseHex(fields[1], &e.partOfSpeech) ||
            !unescapeField(fields[2], &e.word) || !unescapeField(fields[3], &e.pronunciation) ||
            e.word.isEmpty())
            return false;
        parsed.push_back(std::move(e));
    }
    if (!versionSeen)
        return false;
    *entries = std::move(parsed);
    return true;
}

std::string formatLexicon(const std::vector<LexiconEntry>& entries)
{
    QString text = QLatin1String(kVersionLine) + u'\n';
    text += QStringLiteral("# language id\tpart of speech\tword\tpronunciation (see the README)\n");
    for (const LexiconEntry& e : entries)
        text += QString::number(e.langId, 16) + u'\t' + QString::number(e.partOfSpeech, 16) + u'\t' +
                escapeField(e.word) + u'\t' + escapeField(e.pronunciation) + u'\n';
    return text.toStdString();
}

enum class ReadResult { Ok, Missing, Unreadable, Failed };

using FileIo::Stamp;
using FileIo::stampFrom;
using FileIo::stampOf;

ReadResult readLexiconFile(const std::string& path, std::vector<LexiconEntry>* entries, Stamp* stamp)
{
    entries->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (stamp)
            *stamp = Stamp();
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st {};
    std::string data;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
    if (ok) {
        if (stamp)
            *stamp = stampFrom(st);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            data.append(buffer, std::size_t(n));
            if (qint64(data.size()) > kMaxFileSize) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok)
        return ReadResult::Failed;
    return parseLexicon(data, entries) ? ReadResult::Ok : ReadResult::Unreadable;
}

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

// Replaces the file at once: a temporary file beside it, flushed, renamed
// over it, so a reader or a crash never meets half a file.
HRESULT replaceFile(const std::string& path, const std::string& data)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Through a symbolic link, replace the file it points at, not the link.
    fs::path target = fs::path(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::canonical(target, ec);
        if (ec)
            return E_FAIL;
    }
    const fs::path folder = target.parent_path();
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return resultOfErrno(errno);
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

// What this process knows of the files, shared by its voice objects.
class LexiconCache {
public:
    static LexiconCache& instance()
    {
        static LexiconCache cache;
        return cache;
    }

    LexiconSnapshotPtr current(ReadResult* userState = nullptr)
    {
        const std::string userPath = Lexicon::userFilePath().toStdString();
        const std::string appPath = Lexicon::applicationFilePath().toStdString();
        std::lock_guard lock(m_mutex);
        bool changed = !m_snapshot;
        if (userPath != m_userPath || stampOf(userPath) != m_userStamp) {
            m_userPath = userPath;
            m_userState = readLexiconFile(userPath, &m_userEntries, &m_userStamp);
            if (m_userState == ReadResult::Unreadable)
                qCWarning(lcLexicon,
                          "the user lexicon %s cannot be parsed; it is read as empty and left as it is",
                          userPath.c_str());
            else if (m_userState == ReadResult::Failed)
                qCWarning(lcLexicon, "the user lexicon %s cannot be read", userPath.c_str());
            else
                qCInfo(lcLexicon, "user lexicon %s: %zu entries", userPath.c_str(), m_userEntries.size());
            changed = true;
        }
        if (appPath != m_appPath || stampOf(appPath) != m_appStamp) {
            m_appPath = appPath;
            const ReadResult state = readLexiconFile(appPath, &m_appEntries, &m_appStamp);
            if (state != ReadResult::Ok)
                qCWarning(lcLexicon, "the application lexicon %s cannot be read", appPath.c_str());
            changed = true;
        }
        if (changed)
            m_snapshot = std::make_shared<const LexiconSnapshot>(m_userEntries, m_appEntries);
        if (userState)
            *userState = m_userState;
        return m_snapshot;
    }

private:
    std::mutex m_mutex;
    std::string m_userPath, m_appPath;
    Stamp m_userStamp, m_appStamp;
    ReadResult m_userState = ReadResult::Missing;
    std::vector<LexiconEntry> m_userEntries, m_appEntries;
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
        const QString folder = executableFolder();
        // bin/ beside share/ when installed; app/, tests/ and bench/ beside share/ in the build.
        return QDir::cleanPath(folder + QStringLiteral("/../share/orvel/lexicon.txt"));
    }();
    return path;
}

LexiconSnapshotPtr current()
{
    return LexiconCache::instance().current();
}

} // namespace Lexicon

// ---------------------------------------------------------------------------
// The lexicon object

namespace {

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
        switch (readLexiconFile(m_path, &entries, nullptr)) {
        case ReadResult::Ok:
        case ReadResult::Missing:
            m_result = S_OK;
            break;
        case ReadResult::Unreadable:
            qCWarning(lcLexicon, "the user lexicon %s cannot be parsed; it is not changed", m_path.c_str());
            m_result = SPERR_LEXICON_UNREADABLE;
            break;
        case ReadResult::Failed:
            m_result = E_ACCESSDENIED;
            break;
        }
    }
    HRESULT result() const { return m_result; }
    HRESULT write()
    {
        const HRESULT written = replaceFile(m_path, formatLexicon(entries));
        if (Failed(written))
            qCWarning(lcLexicon, "the user lexicon %s cannot be written (0x%08X)", m_path.c_str(),
                      unsigned(written));
        else
            qCInfo(lcLexicon, "user lexicon %s: %zu entries written", m_path.c_str(), entries.size());
        return written;
    }

    std::vector<LexiconEntry> entries;
    bool changed = false;

private:
    std::string m_path;
    std::unique_ptr<ChangeLock> m_lock;
    HRESULT m_result = E_FAIL;
};

// Applies one change: to the open batch, or to the file at once. `change`
// answers S_OK when it changed the entries.
HRESULT changeUserLexicon(UserFileChange* batch,
                          const std::function<HRESULT(std::vector<LexiconEntry>&)>& change)
{
    if (batch) {
        if (Failed(batch->result()))
            return batch->result();
        const HRESULT hr = change(batch->entries);
        batch->changed = batch->changed || hr == S_OK;
        return hr;
    }
    UserFileChange file;
    if (Failed(file.result()))
        return file.result();
    const HRESULT hr = change(file.entries);
    return hr == S_OK ? file.write() : hr;
}

HRESULT checkEntry(const QString& word, int langId, const QString& pronunciation)
{
    if (isBlankWord(word))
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
    ReadResult userState = ReadResult::Ok;
    const LexiconSnapshotPtr snapshot = LexiconCache::instance().current(&userState);
    if ((kind & SLTUser) && userState == ReadResult::Unreadable)
        return SPERR_LEXICON_UNREADABLE;
    if ((kind & SLTUser) && userState == ReadResult::Failed)
        return E_ACCESSDENIED;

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
    const HRESULT hr =
        changeUserLexicon(m_batch ? &m_batch->file : nullptr, [&](std::vector<LexiconEntry>& entries) {
            if (std::find(entries.begin(), entries.end(), entry) != entries.end()) {
                present = true;
                return S_FALSE; // nothing to write
            }
            entries.push_back(entry);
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
    const HRESULT hr =
        changeUserLexicon(m_batch ? &m_batch->file : nullptr, [&](std::vector<LexiconEntry>& entries) {
            const auto at = std::find(entries.begin(), entries.end(), entry);
            if (at == entries.end()) {
                missing = true;
                return SPERR_NOT_IN_LEX;
            }
            entries.erase(at);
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
