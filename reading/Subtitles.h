// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// The subtitle files of one reading into an audio file: SRT and/or LRC
// beside it, one cue for every line read. Times come from the bytes of
// sound written, so they stay exact however long the reading. A cue is
// written once its sound is in the audio file, so that a reading cut short
// in any way leaves no cue without its sound.
class SubtitleFiles {
public:
    ~SubtitleFiles();

    // The path of a subtitle file beside audioPath: its extension replaced.
    static std::string pathFor(const std::string& audioPath, const char* extension);
    // The files that kinds (CIni::SubtitleSrt | SubtitleLrc) asks for beside audioPath.
    static std::vector<std::string> pathsFor(const std::string& audioPath, int kinds);

    // Opens the files, creating the new ones, but leaves what they hold: false
    // when one cannot be written, and then *refused is its path and *code
    // why (E_PATH_IS_FOLDER, E_NOT_REGULAR_FILE, ...); the files created are
    // removed again.
    bool reserve(const std::string& audioPath, int kinds, std::string* refused, HRESULT* code);
    // Empties the files reserved; bytesPerSecond is the sound's. False when one cannot be written.
    bool start(std::uint64_t bytesPerSecond);
    bool isOpen() const { return !m_files.empty(); }
    // A line begins at byte start of the sound; the cue before it ends there
    // unless end() ended it earlier.
    void begin(std::uint64_t start, const QString& text);
    // The current cue ends at byte end (announcements after it belong to it).
    void end(std::uint64_t end);
    // The sound up to byte inFile is in the audio file: the cues it holds whole are written.
    void settled(std::uint64_t inFile);
    // Writes the cues the sound up to byte inFile holds, the last one
    // included; keep false removes the files this reading created. False
    // when a write failed; *error is then the first failed write's errno.
    bool close(bool keep, std::uint64_t inFile, int* error = nullptr);

private:
    struct File {
        std::string path;
        bool lrc;
        bool created;
        int fd;
        FILE* stream;
    };
    struct Cue {
        std::uint64_t start, end;
        QByteArray text;
    };
    void finishCue();
    void write(const Cue& cue);
    int closeFiles(bool keep);
    std::string stamp(std::uint64_t bytes, bool lrc) const;

    std::vector<File> m_files;
    std::deque<Cue> m_waiting; // finished, their sound not yet all in the file
    std::uint64_t m_bytesPerSecond = 1;
    std::uint64_t m_start = 0, m_end = 0;
    std::uint64_t m_lastEnd = 0; // of the last cue written
    QString m_text;
    bool m_pending = false;
    int m_count = 0;
    int m_error = 0; // of the first failed write
};
