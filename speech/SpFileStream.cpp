#include "speech/SpFileStream.h"

#include "base/Logging.h"
#include "speech/SpProvider.h"

#include <QFile>

#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {
HRESULT resultForErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return E_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return E_ACCESSDENIED;
    case EWOULDBLOCK:
        return E_LOCK_VIOLATION;
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}
} // namespace

class SpFileStreamImpl {
public:
    void closeLocked()
    {
        if (file)
            sf_close(file); // writes the final sizes into the header
        file = nullptr;
        if (fd >= 0)
            ::close(fd); // releases the lock
        fd = -1;
        type = 0;
        owner = nullptr;
        released.notify_all();
    }

    HRESULT appendLocked(const void* data, size_t bytes, bool updateHeader)
    {
        if (!file)
            return SPERR_STREAM_CLOSED;
        if (bytes == 0)
            return S_OK;
        if (!data)
            return E_POINTER;
        const size_t frame = size_t(SpAudioFormat::bitsPerSample(type) / 8 * SpAudioFormat::channels(type));
        if (bytes % frame != 0)
            return E_INVALIDARG;
        // The samples are already in the file's layout (unsigned 8 bit or 16-bit little-endian).
        const sf_count_t written = sf_write_raw(file, data, sf_count_t(bytes));
        if (updateHeader)
            sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        if (written != sf_count_t(bytes))
            return E_FAIL;
        return S_OK;
    }

    mutable std::mutex mutex;
    SNDFILE* file = nullptr;
    int fd = -1;
    int type = 0;
    const void* owner = nullptr;      // the writer appending an utterance in parts
    std::condition_variable released; // the owner let go
    size_t sinceHeader = 0;           // bytes appended in parts since the header was written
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

    const QByteArray name = QFile::encodeName(path);
    // Not O_TRUNC: a file that another program holds must stay untouched.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return resultForErrno(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? E_LOCK_VIOLATION : resultForErrno(error);
    }
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return resultForErrno(error);
    }

    SF_INFO info{};
    info.samplerate = SpAudioFormat::samplesPerSec(type);
    info.channels = SpAudioFormat::channels(type);
    info.format =
        SF_FORMAT_WAV | (SpAudioFormat::bitsPerSample(type) == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        ::close(fd);
        return E_FAIL;
    }
    // A header right away, so even an empty file that is never closed is a valid WAV.
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    d->file = file;
    d->fd = fd;
    d->type = type;
    return S_OK;
}

HRESULT SpFileStream::Close()
{
    std::lock_guard lock(d->mutex);
    d->closeLocked();
    return S_OK;
}

bool SpFileStream::isOpen() const
{
    std::lock_guard lock(d->mutex);
    return d->file != nullptr;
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
    return d->appendLocked(data, bytes, true);
}

HRESULT SpFileStream::claim(const void* writer, const std::function<bool()>& abandoned)
{
    std::unique_lock lock(d->mutex);
    d->released.wait(lock, [&] { return !d->owner || d->owner == writer || !d->file || abandoned(); });
    if (!d->file)
        return SPERR_STREAM_CLOSED;
    if (d->owner && d->owner != writer)
        return S_FALSE;
    d->owner = writer;
    return S_OK;
}

HRESULT SpFileStream::appendClaimed(const void* writer, const void* data, size_t bytes)
{
    // A header now and then keeps a file cut short by a crash readable up to there.
    constexpr size_t kHeaderEvery = 1 << 20;
    std::lock_guard lock(d->mutex);
    if (!d->file)
        return SPERR_STREAM_CLOSED;
    if (d->owner != writer)
        return S_FALSE;
    d->sinceHeader += bytes;
    const bool header = d->sinceHeader >= kHeaderEvery;
    if (header)
        d->sinceHeader = 0;
    return d->appendLocked(data, bytes, header);
}

void SpFileStream::release(const void* writer)
{
    {
        std::lock_guard lock(d->mutex);
        if (d->owner != writer)
            return;
        d->owner = nullptr;
        d->sinceHeader = 0;
        if (d->file)
            sf_command(d->file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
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
        std::string part;
        {
            std::unique_lock lock(m_mutex);
            // A paused file reading holds its synthesis here.
            m_changed.wait(lock, [this] { return !m_paused || m_aborted; });
            if (m_aborted)
                return S_FALSE;
            m_pending.append(static_cast<const char*>(data), bytes);
            if (m_pending.size() < (m_streaming ? kPartBytes : kHeldBytes))
                return S_OK;
            m_streaming = true;
            part.swap(m_pending);
        }
        return appendPart(part);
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

    // On the worker thread.
    HRESULT appendPart(const std::string& part)
    {
        HRESULT hr = m_file->claim(this, [this] { return m_aborted.load(); });
        if (hr == S_OK)
            hr = m_file->appendClaimed(this, part.data(), part.size());
        if (Failed(hr))
            qCInfo(lcAudio, "writing into the WAV file failed: 0x%08x", unsigned(hr));
        return hr;
    }

    HRESULT commit()
    {
        std::string rest;
        bool streaming;
        {
            std::lock_guard lock(m_mutex);
            if (m_aborted)
                return S_FALSE;
            rest.swap(m_pending);
            streaming = m_streaming;
            m_streaming = false;
        }
        if (rest.empty() && !streaming)
            return S_OK;
        const HRESULT hr = rest.empty() ? S_OK : appendPart(rest);
        m_file->release(this);
        return hr;
    }

    const std::shared_ptr<SpFileStream> m_file;
    const int m_formatType;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_pending;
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
