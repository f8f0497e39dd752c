// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/EngineSettings.h"

#include "base/FileIo.h"
#include "base/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <mutex>

namespace {

// Loads, caches and saves the user's engine settings as a small text file of sections and
// key=value lines. Readers get an immutable snapshot from one shared cache, which parses the file
// again when its path or stamp differs from the last read. Saving writes the file without touching
// the cache, so the next reader picks up the change through the stamp. Values are brought into
// range both after parsing and before saving.
constexpr char kEspeakSection[] = "[espeak-ng]";
constexpr std::uint64_t kMaxFileSize = 64 * 1024;

// The capitals' names in the file, in the order of EspeakSettings::Capitals.
constexpr const char* kCapitalNames[] = {"none", "sound", "spelled", "pitch"};

EngineSettingsSnapshot parse(const QByteArray& data)
{
    // Starts from the defaults, so empty data, unknown keys and unreadable numbers leave them in
    // place.
    EngineSettingsSnapshot settings;
    bool inEspeak = false;
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other section header turns reading off again, and keys before the first header
            // are ignored.
            inEspeak = line == kEspeakSection;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inEspeak || eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool ok = false;
        const int number = value.toInt(&ok);
        // "word-gap=abc" is skipped and the gap stays 0, while "word-gap=80" is taken and cut to
        // 50 by bounded() below.
        if (key == "word-gap" && ok) {
            settings.espeak.wordGap = number;
        } else if (key == "pitch-range" && ok) {
            settings.espeak.pitchRange = number;
        } else if (key == "capitals") {
            // The index of the name is the enum value: "spelled" is at 2, which is
            // CapitalsSpelled. An unknown name changes nothing.
            for (int i = 0; i < int(std::size(kCapitalNames)); ++i) {
                if (value == kCapitalNames[i])
                    settings.espeak.capitals = EspeakSettings::Capitals(i);
            }
        }
    }
    settings.espeak = settings.espeak.bounded();
    return settings;
}

// The capitals value indexes the name table, so the settings must be bounded first, as saveEspeak
// does. The file is written anew from these lines; a new setting has to be added both here and in
// parse().
QByteArray format(const EngineSettingsSnapshot& settings)
{
    const EspeakSettings& e = settings.espeak;
    QByteArray text = "# Orvel's speech engine settings\n";
    text += QByteArray(kEspeakSection) + '\n';
    text += "word-gap=" + QByteArray::number(e.wordGap) + '\n';
    text += "pitch-range=" + QByteArray::number(e.pitchRange) + '\n';
    text += QByteArray("capitals=") + kCapitalNames[e.capitals] + '\n';
    return text;
}

// What this process knows of the file, shared by every voice object.
class SettingsCache {
public:
    static SettingsCache& instance()
    {
        static SettingsCache cache;
        return cache;
    }

    EngineSettingsPtr current()
    {
        const std::string path = EngineSettings::filePath().toStdString();
        // Held through reading and parsing, so threads that arrive together after a change wait
        // for one read and then share its snapshot.
        std::lock_guard lock(m_mutex);
        const FileIo::Stamp stamp = FileIo::stampOf(path);
        if (m_snapshot && path == m_path && stamp == m_stamp)
            return m_snapshot;
        m_path = path;
        std::string data;
        // Never waits: a pipe in the file's place is passed over like any
        // other file that cannot be read, with the defaults.
        const FileIo::ReadResult read = FileIo::readRegularFile(path, kMaxFileSize, &data);
        // Keeps the stamp that the read reported, since the file may have changed after the
        // earlier one was taken. It is kept for a failed read too, so the warning below is not
        // repeated while the stamp stays equal.
        m_stamp = read.stamp;
        // A missing file is no problem to report: it simply means the defaults.
        if (read.status != FileIo::ReadStatus::Ok && read.status != FileIo::ReadStatus::Missing) {
            qCWarning(lcSpeech, "the engine settings %s %s; the defaults are used", path.c_str(),
                      FileIo::problemOf(read, kMaxFileSize).c_str());
            data.clear();
        }
        // A new object replaces the old one, so a caller still holding the earlier snapshot sees
        // no value change under it.
        m_snapshot = std::make_shared<const EngineSettingsSnapshot>(parse(QByteArray::fromStdString(data)));
        qCDebug(lcSpeech, "engine settings %s: word gap %d, pitch range %d, capitals %d", path.c_str(),
                m_snapshot->espeak.wordGap, m_snapshot->espeak.pitchRange, int(m_snapshot->espeak.capitals));
        return m_snapshot;
    }

private:
    std::mutex m_mutex;
    std::string m_path;
    FileIo::Stamp m_stamp;
    EngineSettingsPtr m_snapshot;
};

} // namespace

EspeakSettings EspeakSettings::bounded() const
{
    EspeakSettings s = *this;
    s.wordGap = std::clamp(wordGap, 0, 50);
    s.pitchRange = std::clamp(pitchRange, 0, 100);
    s.capitals = Capitals(std::clamp(int(capitals), int(CapitalsNone), int(CapitalsPitch)));
    return s;
}

namespace EngineSettings {

QString filePath()
{
    return QString::fromStdString(FileIo::userBaseFolder("XDG_CONFIG_HOME", ".config")) +
           QStringLiteral("/orvel/speech.conf");
}

EngineSettingsPtr current()
{
    return SettingsCache::instance().current();
}

HRESULT saveEspeak(const EspeakSettings& settings)
{
    // A copy, because the cached snapshot is const and shared with other callers.
    EngineSettingsSnapshot all = *current();
    all.espeak = settings.bounded();
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return E_ACCESSDENIED;
    // QSaveFile writes to a temporary file and puts it in place on commit(). The chain below stops
    // at the first failure, so the former file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(format(all)) < 0 || !file.commit()) {
        qCWarning(lcSpeech, "the engine settings %s cannot be written: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        return E_FAIL;
    }
    return S_OK;
}

} // namespace EngineSettings
