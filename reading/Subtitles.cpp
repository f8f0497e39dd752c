// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/Subtitles.h"

#include "settings/Ini.h"
#include "speech/sound/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Writes SRT and LRC subtitles beside an audio file, timing each cue by byte positions in the
// audio. reserve() opens the files, start() empties them and sets the byte rate, and begin() and
// end() mark each line. A cue is pending until the next begin(), then waits in a queue until
// settled() hears that the audio file has reached its end, and only then is written. close()
// flushes what is left and gives the first error; destruction closes the files and keeps them.
SubtitleFiles::~SubtitleFiles()
{
    closeFiles(true);
}

std::string SubtitleFiles::pathFor(const std::string& audioPath, const char* extension)
{
    const std::size_t dot = audioPath.rfind('.');
    const std::size_t slash = audioPath.rfind('/');
    // A dot counts only inside the last path part and not as its first character: "/a/talk.wav"
    // gives "/a/talk.srt", while "/a.b/talk" and "/a/.talk" keep their whole name and get ".srt"
    // added.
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

bool SubtitleFiles::reserve(const std::string& audioPath, int kinds, std::string* refused, HRESULT* code)
{
    // Files still open from an earlier reading are closed and kept before the list is filled anew.
    closeFiles(true);
    for (const std::string& path : pathsFor(audioPath, kinds)) {
        const OutputFile out = openOutputFile(path);
        if (!out.opened()) {
            *refused = path;
            *code = out.code();
            // All or nothing: the files opened so far are closed, and those that this call created
            // are deleted again, while files that were there before stay.
            closeFiles(false);
            return false;
        }
        // Remembering whether the file was created decides later if it may be deleted. The stream
        // stays null until start().
        m_files.push_back({path, path.size() > 4 && path.compare(path.size() - 4, 4, ".lrc") == 0,
                           out.created, out.fd, nullptr});
    }
    return true;
}

bool SubtitleFiles::start(std::uint64_t bytesPerSecond)
{
    // A rate of 0 becomes 1, as stamp() divides by it.
    m_bytesPerSecond = bytesPerSecond ? bytesPerSecond : 1;
    m_count = 0;
    m_error = 0;
    m_pending = false;
    m_waiting.clear();
    for (File& f : m_files) {
        // From here on the stream owns the descriptor. If either call fails the stream is null,
        // and closeFiles() closes the bare descriptor instead.
        f.stream = ::ftruncate(f.fd, 0) == 0 ? ::fdopen(f.fd, "w") : nullptr;
        if (!f.stream)
            return false;
    }
    return true;
}

std::string SubtitleFiles::stamp(std::uint64_t bytes, bool lrc) const
{
    // At 88200 bytes per second, byte 6637050 is 75250 ms, giving [01:15.25] in LRC and
    // 00:01:15,250 in SRT. Fractions are cut, not rounded, and LRC has no hours, so its minutes
    // run on past 59.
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
    // A cue for which no later end was reported lasts until this one starts. If both start at the
    // same byte it stays empty and finishCue() drops it.
    if (m_pending && m_end <= m_start)
        m_end = start;
    finishCue();
    m_start = start;
    m_end = start;
    m_text = text;
    m_pending = true;
}

void SubtitleFiles::end(std::uint64_t end)
{
    // The end only moves forward, so repeated calls keep the furthest position, and a call with no
    // cue pending does nothing.
    if (m_pending && end > m_end)
        m_end = end;
}

// A cue is whole as soon as the next begins.
void SubtitleFiles::finishCue()
{
    if (!m_pending)
        return;
    // Cleared before the checks, so that a dropped cue is done with as well.
    m_pending = false;
    // A line that made no sound has no cue; a cue's text is one line.
    if (m_end <= m_start || m_text.trimmed().isEmpty())
        return;
    m_waiting.push_back({m_start, m_end, m_text.simplified().toUtf8()});
}

void SubtitleFiles::settled(std::uint64_t inFile)
{
    // Cues wait in the order they were begun, so the loop stops at the first one not yet covered:
    // with ends at 100 and 200 and 150 bytes in the file, only the first is written.
    while (!m_waiting.empty() && m_waiting.front().end <= inFile) {
        write(m_waiting.front());
        m_waiting.pop_front();
    }
}

// Each cue is written whole and flushed, so that files cut short hold every cue written.
void SubtitleFiles::write(const Cue& cue)
{
    // Counted on writing, so dropped cues leave no gap in the SRT numbers.
    ++m_count;
    for (File& f : m_files) {
        const std::string cueText = f.lrc
                                        ? stamp(cue.start, true) + cue.text.toStdString() + "\n"
                                        : std::to_string(m_count) + "\n" + stamp(cue.start, false) + " --> " +
                                              stamp(cue.end, false) + "\n" + cue.text.toStdString() + "\n\n";
        // The first error is kept for close() to return, and the remaining files and cues are
        // still tried. EIO stands in when errno was not set, since 0 means success.
        if ((std::fputs(cueText.c_str(), f.stream) < 0 || std::fflush(f.stream) != 0) && !m_error)
            m_error = errno ? errno : EIO;
    }
    // LRC has no end times: the last line's end is an empty line of its own.
    m_lastEnd = cue.end;
}

bool SubtitleFiles::close(bool keep, std::uint64_t inFile, int* error)
{
    // Without a stream in the first file, start() never got as far as text, and the files only
    // need closing.
    if (isOpen() && m_files.front().stream) {
        finishCue();
        // Cues that end beyond the audio in the file stay in the queue and are discarded by
        // closeFiles().
        settled(inFile);
        for (File& f : m_files)
            if (f.lrc && m_count > 0 && std::fputs((stamp(m_lastEnd, true) + "\n").c_str(), f.stream) < 0 &&
                !m_error)
                m_error = errno ? errno : EIO;
    }
    const int closing = closeFiles(keep);
    // An error from writing comes before one from closing, being the earlier of the two.
    const int failed = m_error ? m_error : closing;
    if (error)
        *error = failed;
    return failed == 0;
}

// The errno of a failed close (the last part of a file written then), or 0.
int SubtitleFiles::closeFiles(bool keep)
{
    int failed = 0;
    for (File& f : m_files) {
        // fclose also closes the descriptor underneath, so just one of the two calls is made per
        // file. A failure does not stop the loop: every file gets closed.
        if ((f.stream ? std::fclose(f.stream) != 0 : ::close(f.fd) != 0) && !failed)
            failed = errno ? errno : EIO;
        // A file that existed before reserve() is not deleted, even when the result is not kept.
        if (!keep && f.created)
            ::unlink(f.path.c_str());
    }
    m_files.clear();
    m_waiting.clear();
    m_pending = false;
    return failed;
}
