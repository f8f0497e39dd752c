// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/AudioOutput.h"
#include "speech/core/SpTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class SpFileStreamImpl;
class SpProvider;

// An audio file that voice objects speak into: WAV, or FLAC, Ogg Vorbis, Ogg
// Opus or MP3 when the file's extension names one of those.
class SpFileStream : public SpBaseStream {
public:
    // provider nullptr: the standard one.
    static HRESULT create(std::shared_ptr<SpFileStream>* stream,
                          std::shared_ptr<SpProvider> provider = nullptr);
    ~SpFileStream() override;

    // mode SSFMCreateForWrite creates or truncates the file in the stream's format.
    HRESULT Open(const QString& path, int mode, bool doEvents);
    // A compressed file fails here when its last part could not be written.
    HRESULT Close();
    // The lossy types' quality (1..5) for the files opened from now on.
    void setQuality(int quality);
    bool isOpen() const;
    // The format type the file was opened in (the Format object may change
    // since); 0 while closed.
    int openFormatType() const;

    // A writer for one voice object, in formatType: it gathers an utterance
    // and appends it whole when the utterance ends, or in parts under claim
    // once it grows long.
    HRESULT openWriter(int formatType, std::unique_ptr<AudioOutput>* writer);

    // Appends one utterance of PCM in the stream's format; the header is
    // brought up to date after it so that a cut-short file stays readable.
    // A file past 4 GiB becomes RF64. A failed write leaves the file as it
    // was before the utterance; a full disk fails with E_DISK_FULL.
    HRESULT writeUtterance(const void* data, size_t bytes);

    // The file the last successful Open wrote, kept after Close.
    struct WrittenFile {
        QString path; // empty when nothing was opened
        std::uint64_t dataBytes = 0;
        int formatType = 0;
    };
    WrittenFile lastWritten() const;
    // Of the PCM bytes written (dataBytes), how many are in the file: a
    // compressed file's encoder runs behind the voices, up to minutes of
    // sound. Subtitles name only this much, so that a reading killed midway
    // leaves no cue without its sound. Kept after Close.
    std::uint64_t bytesInFile() const;

    // A writer appends a long utterance in parts while it holds the file, so
    // that no other utterance lands in its middle. claim waits until the file
    // is free or abandoned() says to give up (S_FALSE); wakeClaims makes the
    // waiters look at abandoned() again.
    HRESULT claim(const void* writer, const std::function<bool()>& abandoned);
    // S_FALSE when the writer no longer holds the file.
    HRESULT appendClaimed(const void* writer, const void* data, size_t bytes);
    void release(const void* writer);
    void wakeClaims();

private:
    SpFileStream();
    std::unique_ptr<SpFileStreamImpl> d;
};
