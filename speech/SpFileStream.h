#pragma once

#include "speech/AudioOutput.h"
#include "speech/SpTypes.h"

#include <memory>

class SpFileStreamImpl;
class SpProvider;

// A WAV file that voice objects speak into.
class SpFileStream : public SpBaseStream {
public:
    // provider nullptr: the standard one.
    static HRESULT create(std::shared_ptr<SpFileStream>* stream,
                          std::shared_ptr<SpProvider> provider = nullptr);
    ~SpFileStream() override;

    // mode SSFMCreateForWrite creates or truncates the file in the stream's format.
    HRESULT Open(const QString& path, int mode, bool doEvents);
    HRESULT Close();
    bool isOpen() const;
    // The format type the file was opened in (the Format object may change
    // since); 0 while closed.
    int openFormatType() const;

    // A writer for one voice object, in formatType: it gathers an utterance
    // and appends it whole when the utterance ends.
    HRESULT openWriter(int formatType, std::unique_ptr<AudioOutput>* writer);

    // Appends one utterance of PCM in the stream's format; the header is
    // brought up to date after it so that a cut-short file stays readable.
    HRESULT writeUtterance(const void* data, size_t bytes);

private:
    SpFileStream();
    std::unique_ptr<SpFileStreamImpl> d;
};
