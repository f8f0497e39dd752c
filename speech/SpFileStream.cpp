#include "speech/SpFileStream.h"

#include "speech/SpTesting.h"

class SpFileStreamImpl {
public:
    QString path;
    bool open = false;
};

SpFileStream::SpFileStream() : d(std::make_unique<SpFileStreamImpl>()) {}
SpFileStream::~SpFileStream() = default;

HRESULT SpFileStream::create(std::shared_ptr<SpFileStream>* stream)
{
    if (!stream)
        return E_POINTER;
    stream->reset();
    if (SpTesting::creationFails(SpTesting::FileStreamObject))
        return E_FAIL;
    stream->reset(new SpFileStream());
    return S_OK;
}

HRESULT SpFileStream::Open(const QString& path, int, bool)
{
    d->path = path;
    d->open = true;
    return E_NOTIMPL;
}

HRESULT SpFileStream::Close()
{
    d->open = false;
    return S_OK;
}

bool SpFileStream::isOpen() const { return d->open; }

HRESULT SpFileStream::writeUtterance(const void*, size_t) { return E_NOTIMPL; }
