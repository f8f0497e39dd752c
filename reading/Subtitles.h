// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The subtitle files of one reading into an audio file: SRT and/or LRC
// beside it, one cue for every line read. Times come from the bytes of
// sound written, so they stay exact however long the reading.
class SubtitleFiles {
public:
    ~SubtitleFiles();

    // The path of a subtitle file beside audioPath: its extension replaced.
    static std::string pathFor(const std::string& audioPath, const char* extension);
    // The files that kinds (CIni::SubtitleSrt | SubtitleLrc) asks for beside audioPath.
    static std::vector<std::string> pathsFor(const std::string& audioPath, int kinds);

    // Creates or empties the files; bytesPerSecond is the sound's. False when one cannot be written.
    bool open(const std::string& audioPath, int kinds, std::uint64_t bytesPerSecond);
    bool isOpen() const { return !m_files.empty(); }
    // A line begins at byte start of the sound; the cue before it ends there
    // unless end() ended it earlier.
    void begin(std::uint64_t start, const QString& text);
    // The current cue ends at byte end (announcements after it belong to it).
    void end(std::uint64_t end);
    // Writes the last cue; keep false removes the files this reading created.
    // False when a write failed.
    bool close(bool keep);

private:
    struct File {
        std::string path;
        bool lrc;
        bool created;
        FILE* stream;
    };
    void flush();
    std::string stamp(std::uint64_t bytes, bool lrc) const;

    std::vector<File> m_files;
    std::uint64_t m_bytesPerSecond = 1;
    std::uint64_t m_start = 0, m_end = 0;
    std::uint64_t m_lastEnd = 0; // of the last cue written
    QString m_text;
    bool m_pending = false;
    int m_count = 0;
    bool m_failed = false;
};
