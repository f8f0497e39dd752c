#include "speech/SpFileStream.h"

#include "base/Logging.h"
#include "speech/SpProvider.h"
#include "speech/WavWriter.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class SpFileStreamImpl {
public:
    void closeLocked()
    {
        if (file)
            file->finish(); // the final sizes; a full disk leaves the last ones written
        file.reset();
        if (fd >= 0)
            ::close(fd); // releases the lock
        fd = -1;
        type = 0;
    }

    mutable std::mutex mutex;
    std::optional<WavWriter> file;
    int fd = -1;
    int type = 0;
    SpFileStream::WrittenFile written;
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
    bool created = true;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0)
        return fileResultForErrno(errno);
    // What this Open created and could not write goes again; a file that was there stays.
    const auto fail = [&](HRESULT hr) {
        ::close(fd);
        if (created)
            ::unlink(name.constData());
        return hr;
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? E_LOCK_VIOLATION : fileResultForErrno(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        return fail(fileResultForErrno(errno));

    WavWriter file(fd, type);
    // A header right away, so even an empty file that is never closed is a valid WAV.
    const HRESULT started = file.start();
    if (Failed(started))
        return fail(started);
    d->file = file;
    d->fd = fd;
    d->type = type;
    d->written = {path, 0, type};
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
    return d->file.has_value();
}

int SpFileStream::openFormatType() const
{
    std::lock_guard lock(d->mutex);
    return d->type;
}

HRESULT SpFileStream::writeUtterance(const void* data, size_t bytes)
{
    std::lock_guard lock(d->mutex);
    if (!d->file)
        return SPERR_STREAM_CLOSED;
    if (bytes == 0)
        return S_OK;
    if (!data)
        return E_POINTER;
    const size_t frame = size_t(SpAudioFormat::bitsPerSample(d->type) / 8 * SpAudioFormat::channels(d->type));
    if (bytes % frame != 0)
        return E_INVALIDARG;
    // The samples are already in the file's layout (unsigned 8 bit or 16-bit little-endian).
    const HRESULT hr = d->file->append(data, bytes);
    d->written.dataBytes = d->file->dataBytes();
    return hr;
}

SpFileStream::WrittenFile SpFileStream::lastWritten() const
{
    std::lock_guard lock(d->mutex);
    return d->written;
}

namespace {
// One voice object's way into the file: it gathers an utterance and appends
// it whole, so that voices sharing the file never cut into each other's.
class FileWriter : public AudioOutput {
public:
    FileWriter(std::shared_ptr<SpFileStream> file, int formatType)
        : m_file(std::move(file)), m_formatType(formatType)
    {
    }

    int formatType() const override { return m_formatType; }

    HRESULT write(const void* data, size_t bytes) override
    {
        if (bytes && !data)
            return E_POINTER;
        std::unique_lock lock(m_mutex);
        // A paused file reading holds its synthesis here.
        m_changed.wait(lock, [this] { return !m_paused || m_aborted; });
        if (m_aborted)
            return S_FALSE;
        if (!m_file->isOpen())
            return S_FALSE; // the reading closed the file: the line ends here
        m_pending.append(static_cast<const char*>(data), bytes);
        return S_OK;
    }
    HRESULT endUtterance() override { return commit(); }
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
    }
    void reset() override
    {
        std::lock_guard lock(m_mutex);
        m_aborted = false;
        m_pending.clear();
    }

private:
    HRESULT commit()
    {
        std::string utterance;
        {
            std::lock_guard lock(m_mutex);
            if (m_aborted)
                return S_FALSE;
            if (m_pending.empty())
                return S_OK;
            utterance.swap(m_pending);
        }
        const HRESULT hr = m_file->writeUtterance(utterance.data(), utterance.size());
        // A line still queued when the reading closed its file (a stop while
        // paused leaves one) belongs to no file any more: it is dropped.
        if (hr == SPERR_STREAM_CLOSED)
            return S_FALSE;
        if (Failed(hr))
            qCInfo(lcAudio, "writing into the WAV file failed: 0x%08x", unsigned(hr));
        return hr;
    }

    const std::shared_ptr<SpFileStream> m_file;
    const int m_formatType;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_pending;
    bool m_paused = false;
    bool m_aborted = false;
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
