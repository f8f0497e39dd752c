// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/Subtitles.h"

#include "settings/Ini.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Writes subtitle cues while the sound is being produced, turning byte positions into times.
// open() prepares the files, begin() holds a line as the pending cue and end() moves that cue's
// end forward; the cue reaches the files when the next begin() or close() flushes it. The files
// share one pending cue and one cue count. Destruction writes the last cue and keeps the files.
SubtitleFiles::~SubtitleFiles()
{
    close(true);
}

std::string SubtitleFiles::pathFor(const std::string& audioPath, const char* extension)
{
    const std::size_t dot = audioPath.rfind('.');
    const std::size_t slash = audioPath.rfind('/');
    // The dot must lie in the file name and not be its first character after the slash:
    // "/a/talk.wav" gives "/a/talk.srt", but "/a.b/talk" gives "/a.b/talk.srt" and "/a/.wav" gives
    // "/a/.wav.srt".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? audioPath.substr(0, dot) : audioPath) + '.' + extension;
}

std::vector<std::string> SubtitleFiles::pathsFor(const std::string& audioPath, int kinds)
{
    std::vector<std::string> paths;
    if (kinds & CIni::SubtitleSrt)
        paths.push_back(pathFor(audioPath, "srt"));
    if (kinds & CIni::SubtitleLrc)
        paths.push_back(pathFor(audioPath, "lrc"));
    return paths;
}

bool SubtitleFiles::open(const std::string& audioPath, int kinds, std::uint64_t bytesPerSecond)
{
    close(true);
    // stamp() divides by this rate, so a zero becomes 1.
    m_bytesPerSecond = bytesPerSecond ? bytesPerSecond : 1;
    m_count = 0;
    m_failed = false;
    for (const std::string& path : pathsFor(audioPath, kinds)) {
        bool created = true;
        // O_EXCL succeeds only if the file was not there, which is how created tells new files
        // from existing ones.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        }
        FILE* stream = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!stream) {
            if (fd >= 0)
                ::close(fd);
            // Files opened earlier in this loop are closed, and the new ones among them removed.
            close(false);
            return false;
        }
        m_files.push_back(
            {path, path.size() > 4 && path.compare(path.size() - 4, 4, ".lrc") == 0, created, stream});
    }
    return true;
}

std::string SubtitleFiles::stamp(std::uint64_t bytes, bool lrc) const
{
    // Multiplying first keeps the milliseconds. At 176400 bytes per second, byte 13274100 is 75250
    // ms: "[01:15.25]" in LRC, "00:01:15,250" in SRT. LRC minutes run on past 59, as that form has
    // no hours.
    const std::uint64_t ms = bytes * 1000 / m_bytesPerSecond;
    char text[40];
    if (lrc)
        std::snprintf(
            text, sizeof text, "[%02llu:%02llu.%02llu]", static_cast<unsigned long long>(ms / 60000),
            static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms / 10 % 100));
    else
        std::snprintf(
            text, sizeof text, "%02llu:%02llu:%02llu,%03llu", static_cast<unsigned long long>(ms / 3600000),
            static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
            static_cast<unsigned long long>(ms % 1000));
    return text;
}

void SubtitleFiles::begin(std::uint64_t start, const QString& text)
{
    if (!isOpen())
        return;
    // end() never moved this cue's end, so the cue lasts until the new line starts. If both start
    // at the same byte it stays empty and flush() drops it.
    if (m_pending && m_end <= m_start)
        m_end = start;
    flush();
    m_start = start;
    m_end = start;
    m_text = text;
    m_pending = true;
}

void SubtitleFiles::end(std::uint64_t end)
{
    // The end only moves forward, so calling this again can lengthen a cue but not shorten it.
    if (m_pending && end > m_end)
        m_end = end;
}

// Each cue is written whole as soon as the next begins, so a reading cut
// short leaves files that hold every finished line.
void SubtitleFiles::flush()
{
    if (!m_pending)
        return;
    m_pending = false;
    // A line that made no sound has no cue; a cue's text is one line.
    if (m_end <= m_start || m_text.trimmed().isEmpty())
        return;
    const QByteArray text = m_text.simplified().toUtf8();
    // Counted only for cues that are written, so SRT numbers have no gaps where silent lines were
    // dropped.
    ++m_count;
    for (File& f : m_files) {
        const std::string cue = f.lrc ? stamp(m_start, true) + text.toStdString() + "\n"
                                      : std::to_string(m_count) + "\n" + stamp(m_start, false) + " --> " +
                                            stamp(m_end, false) + "\n" + text.toStdString() + "\n\n";
        // A failure here does not stop the reading; it is remembered and makes close() return
        // false.
        if (std::fputs(cue.c_str(), f.stream) < 0 || std::fflush(f.stream) != 0)
            m_failed = true;
    }
    // LRC has no end times: the last line's end is an empty line of its own.
    m_lastEnd = m_end;
}

bool SubtitleFiles::close(bool keep)
{
    // Must come first: it may set m_failed, m_count and m_lastEnd, which the lines below read.
    flush();
    bool ok = !m_failed;
    for (File& f : m_files) {
        if (f.lrc && m_count > 0 && std::fputs((stamp(m_lastEnd, true) + "\n").c_str(), f.stream) < 0)
            ok = false;
        if (std::fclose(f.stream) != 0)
            ok = false;
        // A file that existed before the reading is kept even when keep is false.
        if (!keep && f.created)
            ::unlink(f.path.c_str());
    }
    m_files.clear();
    m_pending = false;
    return ok;
}
