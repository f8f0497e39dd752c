// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/platform/SpFileStream.h"

#include "base/Logging.h"
#include "speech/platform/SpProvider.h"
#include "speech/sound/EncodedWriter.h"
#include "speech/sound/OutputFile.h"
#include "speech/sound/WavWriter.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

class SpFileStreamImpl {
public:
    // A compressed file is only complete once its encoder has finished: that
    // result counts; a WAV file is valid after every append whatever happens.
    HRESULT closeLocked()
    {
        HRESULT hr = S_OK;
        if (file)
            file->finish(); // the final sizes; a full disk leaves the last ones written
        if (encoded)
            hr = encoded->finish();
        file.reset();
        encoded.reset();
        if (fd >= 0)
            ::close(fd); // releases the lock
        fd = -1;
        type = 0;
        owner = nullptr;
        released.notify_all();
        return hr;
    }
    bool isOpen() const { return file || encoded; }

    // The header is brought up to date with every append.
    HRESULT appendLocked(const void* data, size_t bytes)
    {
        if (!isOpen())
            return SPERR_STREAM_CLOSED;
        if (bytes == 0)
            return S_OK;
        if (!data)
            return E_POINTER;
        const size_t frame = size_t(SpAudioFormat::bitsPerSample(type) / 8 * SpAudioFormat::channels(type));
        if (bytes % frame != 0)
            return E_INVALIDARG;
        // The samples are already in the file's layout (unsigned 8 bit or 16-bit little-endian).
        const HRESULT hr = file ? file->append(data, bytes) : encoded->append(data, bytes);
        written.dataBytes = file ? file->dataBytes() : encoded->dataBytes();
        if (file)
            inFile = written.dataBytes;
        return hr;
    }

    mutable std::mutex mutex;
    std::optional<WavWriter> file;
    std::unique_ptr<EncodedWriter> encoded; // instead of file for the compressed types
    int quality = kDefaultAudioQuality;
    int fd = -1;
    int type = 0;
    SpFileStream::WrittenFile written;
    // Read without the lock, which a writer waiting for the encoder holds.
    std::atomic<std::uint64_t> inFile = 0;
    const void* owner = nullptr;      // the writer appending an utterance in parts
    std::condition_variable released; // the owner let go
};

SpFileStream::SpFileStream() : d(std::make_unique<SpFileStreamImpl>()) {}

SpFileStream::~SpFileStream()
{
    std::lock_guard lock(d->mutex);
    d->closeLocked();
}

HRESULT SpFileStream::create(std::shared_ptr<SpFileStream>* stream, std::shared_ptr<SpProvider> provider)
{
    if (!stream)
        return E_POINTER;
    stream->reset();
    if (!provider)
        provider = SpProvider::standard();
    const HRESULT allowed = provider->beginCreate(SpObjectKind::FileStream);
    if (Failed(allowed))
        return allowed;
    stream->reset(new SpFileStream());
    return S_OK;
}

HRESULT SpFileStream::Open(const QString& path, int mode, bool)
{
    if (mode != SSFMCreateForWrite && mode != SSFMCreate)
        return E_INVALIDARG;
    if (path.isEmpty())
        return E_INVALIDARG;
    const int type = m_format ? m_format->type() : 0;
    if (!SpAudioFormat::isValidType(type))
        return SPERR_UNSUPPORTED_FORMAT;

    std::lock_guard lock(d->mutex);
    d->closeLocked();
    d->inFile = 0;

    const QByteArray name = QFile::encodeName(path);
    // Not truncated yet: a file that another program holds must stay untouched.
    OutputFile out = openOutputFile(name.toStdString(), true);
    if (!out.opened())
        return out.code();
    const int fd = out.fd;
    // What this Open created and could not write goes again; a file that was there stays.
    const auto fail = [&](HRESULT hr) {
        discardOutputFile(name.toStdString(), &out);
        return hr;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? E_LOCK_VIOLATION : fileResultForErrno(errno));
    if (::ftruncate(fd, 0) != 0)
        return fail(fileResultForErrno(errno));

    const AudioFileType kind = audioFileTypeOf(name.toStdString()).value_or(AudioFileType::Wav);
    if (isCompressed(kind)) {
        auto encoded = std::make_unique<EncodedWriter>(
            fd, type, kind, d->quality, [impl = d.get()](std::uint64_t bytes) { impl->inFile = bytes; });
        const HRESULT started = encoded->start();
        if (Failed(started))
            return fail(started);
        d->encoded = std::move(encoded);
    } else {
        WavWriter file(fd, type);
        // A header right away, so even an empty file that is never closed is a valid WAV.
        const HRESULT started = file.start();
        if (Failed(started))
            return fail(started);
        d->file = file;
    }
    d->fd = fd;
    d->type = type;
    d->written = {path, 0, type};
    return S_OK;
}

HRESULT SpFileStream::Close()
{
    std::lock_guard lock(d->mutex);
    return d->closeLocked();
}

bool SpFileStream::isOpen() const
{
    std::lock_guard lock(d->mutex);
    return d->isOpen();
}

void SpFileStream::setQuality(int quality)
{
    std::lock_guard lock(d->mutex);
    d->quality = quality;
}

int SpFileStream::openFormatType() const
{
    std::lock_guard lock(d->mutex);
    return d->type;
}

HRESULT SpFileStream::writeUtterance(const void* data, size_t bytes)
{
    std::unique_lock lock(d->mutex);
    d->released.wait(lock, [this] { return !d->owner; });
    return d->appendLocked(data, bytes);
}

HRESULT SpFileStream::claim(const void* writer, const std::function<bool()>& abandoned)
{
    std::unique_lock lock(d->mutex);
    d->released.wait(lock, [&] { return !d->owner || d->owner == writer || !d->isOpen() || abandoned(); });
    if (!d->isOpen())
        return SPERR_STREAM_CLOSED;
    if (d->owner && d->owner != writer)
        return S_FALSE;
    d->owner = writer;
    return S_OK;
}

std::uint64_t SpFileStream::bytesInFile() const
{
    return d->inFile;
}

SpFileStream::WrittenFile SpFileStream::lastWritten() const
{
    std::lock_guard lock(d->mutex);
    return d->written;
}

HRESULT SpFileStream::appendClaimed(const void* writer, const void* data, size_t bytes)
{
    std::lock_guard lock(d->mutex);
    if (!d->isOpen())
        return SPERR_STREAM_CLOSED;
    if (d->owner != writer)
        return S_FALSE;
    return d->appendLocked(data, bytes);
}

void SpFileStream::release(const void* writer)
{
    {
        std::lock_guard lock(d->mutex);
        if (d->owner != writer)
            return;
        d->owner = nullptr;
    }
    d->released.notify_all();
}

void SpFileStream::wakeClaims()
{
    std::lock_guard lock(d->mutex);
    d->released.notify_all();
}

namespace {
// One voice object's way into the file. An utterance is gathered and appended
// whole when it ends, so that voices sharing the file never cut into each
// other's; one that grows long takes the file and goes out in parts as it
// comes, so memory stays small whatever the length of the line.
class FileWriter : public AudioOutput {
public:
    FileWriter(std::shared_ptr<SpFileStream> file, int formatType)
        : m_file(std::move(file)), m_formatType(formatType)
    {
    }
    ~FileWriter() override { m_file->release(this); }

    int formatType() const override { return m_formatType; }

    HRESULT write(const void* data, size_t bytes) override
    {
        if (bytes && !data)
            return E_POINTER;
        {
            std::unique_lock lock(m_mutex);
            // A paused file reading holds its synthesis here.
            m_changed.wait(lock, [this] { return !m_paused || m_aborted; });
            if (m_aborted)
                return S_FALSE;
            if (!m_file->isOpen())
                return S_FALSE; // the reading closed the file: the line ends here
            m_pending.append(static_cast<const char*>(data), bytes);
            if (m_pending.size() < (m_streaming ? kPartBytes : kHeldBytes))
                return S_OK;
            m_streaming = true;
            m_outgoing.swap(m_pending);
        }
        return appendOutgoing();
    }
    HRESULT endUtterance() override { return commit(); }
    void cancelUtterance() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.clear();
            m_streaming = false;
        }
        m_file->release(this);
    }
    HRESULT drain() override { return commit(); }
    void pause() override
    {
        std::lock_guard lock(m_mutex);
        m_paused = true;
    }
    void resume() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_paused = false;
        }
        m_changed.notify_all();
    }
    void abort() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_aborted = true;
            m_pending.clear();
        }
        m_changed.notify_all();
        // What went out in parts stays; the rest of the utterance is dropped
        // and the file is free for the other voices at once.
        m_file->release(this);
        m_file->wakeClaims();
    }
    void reset() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_aborted = false;
            m_pending.clear();
            m_streaming = false;
        }
        m_file->release(this);
    }

private:
    // About 24 seconds of 22 kHz speech are held before the file is taken.
    static constexpr size_t kHeldBytes = 1 << 20;
    static constexpr size_t kPartBytes = 64 << 10;

    // On the worker thread: m_outgoing into the file. It is emptied but keeps
    // its memory, and so does m_pending it is swapped with: a line's samples
    // then go into memory already there, not into fresh pages each line.
    HRESULT appendOutgoing()
    {
        HRESULT hr = m_file->claim(this, [this] { return m_aborted.load(); });
        if (hr == S_OK)
            hr = m_file->appendClaimed(this, m_outgoing.data(), m_outgoing.size());
        m_outgoing.clear();
        // A line still under way when the reading closed its file (a stop while
        // paused leaves one) belongs to no file any more: it is dropped.
        if (hr == SPERR_STREAM_CLOSED)
            return S_FALSE;
        if (Failed(hr))
            qCInfo(lcAudio, "writing into the audio file failed: 0x%08x", unsigned(hr));
        return hr;
    }

    HRESULT commit()
    {
        bool streaming;
        {
            std::lock_guard lock(m_mutex);
            if (m_aborted)
                return S_FALSE;
            m_outgoing.swap(m_pending);
            streaming = m_streaming;
            m_streaming = false;
        }
        if (m_outgoing.empty() && !streaming)
            return S_OK;
        const HRESULT hr = m_outgoing.empty() ? S_OK : appendOutgoing();
        m_file->release(this);
        return hr;
    }

    const std::shared_ptr<SpFileStream> m_file;
    const int m_formatType;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_pending;
    std::string m_outgoing;   // the worker's alone
    bool m_streaming = false; // the utterance under way goes out in parts
    bool m_paused = false;
    std::atomic<bool> m_aborted = false; // also read while waiting for the file
};
} // namespace

HRESULT SpFileStream::openWriter(int formatType, std::unique_ptr<AudioOutput>* writer)
{
    if (!writer)
        return E_POINTER;
    *writer =
        std::make_unique<FileWriter>(std::static_pointer_cast<SpFileStream>(shared_from_this()), formatType);
    return S_OK;
}
