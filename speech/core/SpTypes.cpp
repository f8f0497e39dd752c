// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/core/SpTypes.h"

#include <mutex>

namespace {
// Puts argument checks, format arithmetic and event delivery behind the speech object types.
// Getters refuse a null out-pointer before writing, and setters refuse bad input before changing
// the object. Rate, bits and channels are computed from the type number by row(), which does no
// range check, so its callers check first. The event dispatcher is one process-wide value, guarded
// by its own mutex.
std::mutex g_dispatchMutex;
SpDispatcher g_dispatcher;

struct FormatRow {
    int rate;
    int bits;
    int channels;
};
// Types 4..39: nine rates, each as 8 bit mono, 8 bit stereo, 16 bit mono, 16 bit stereo.
constexpr int kRates[9] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

FormatRow row(int type)
{
    // Type 22 gives i = 18: 18 / 4 = 4 picks 22050 Hz, and variant 2 means 16 bit mono. Callers
    // must stay within 4..39; type 40 would already index past kRates.
    const int i = type - 4;
    const int variant = i % 4;
    return {kRates[i / 4], variant < 2 ? 8 : 16, variant % 2 == 0 ? 1 : 2};
}
} // namespace

HRESULT SpAttributeToken::GetDescription(int, QString* description) const
{
    if (!description)
        return E_POINTER;
    *description = m_description;
    return S_OK;
}

HRESULT SpAttributeToken::GetAttribute(const QString& name, QString* value) const
{
    if (!value)
        return E_POINTER;
    value->clear();
    // The loop runs to the end, so when setAttribute was called twice for a name, the later value
    // wins.
    for (const auto& [key, v] : m_attributes)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            *value = v;
    return S_OK;
}

bool SpAttributeToken::hasAttribute(const QString& name) const
{
    for (const auto& attribute : m_attributes)
        if (attribute.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Without a list of its own, a token has what it gives a value for.
bool SpObjectToken::hasAttribute(const QString& name) const
{
    QString value;
    return Succeeded(GetAttribute(name, &value)) && !value.isEmpty();
}

HRESULT SpObjectTokens::Item(int index, SpTokenPtr* token) const
{
    if (!token)
        return E_POINTER;
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    *token = m_items[size_t(index)];
    return S_OK;
}

HRESULT SpAudioFormat::get_Type(int* type) const
{
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

HRESULT SpAudioFormat::put_Type(int type)
{
    if (!isValidType(type))
        return SPERR_UNSUPPORTED_FORMAT;
    m_type = type;
    return S_OK;
}

int SpAudioFormat::samplesPerSec(int type)
{
    return isValidType(type) ? row(type).rate : 0;
}
int SpAudioFormat::bitsPerSample(int type)
{
    return isValidType(type) ? row(type).bits : 0;
}
int SpAudioFormat::channels(int type)
{
    return isValidType(type) ? row(type).channels : 0;
}

int SpAudioFormat::typeFor(int rate, int bits, int channels)
{
    // Searching the rows that row() computes keeps both directions in step: 22050, 16, 1 comes
    // back as 22.
    for (int t = 4; t <= 39; ++t) {
        const FormatRow r = row(t);
        if (r.rate == rate && r.bits == bits && r.channels == channels)
            return t;
    }
    return 0;
}

HRESULT SpBaseStream::get_Format(SpAudioFormatPtr* format) const
{
    if (!format)
        return E_POINTER;
    *format = m_format;
    return S_OK;
}

HRESULT SpBaseStream::putref_Format(const SpAudioFormatPtr& format)
{
    if (!format)
        return E_POINTER;
    // The pointer is shared, so a later put_Type on the caller's object shows in this stream too.
    m_format = format;
    return S_OK;
}

void spSetEventDispatcher(SpDispatcher dispatcher)
{
    std::lock_guard lock(g_dispatchMutex);
    g_dispatcher = std::move(dispatcher);
}

void spDispatch(std::function<void()> call)
{
    SpDispatcher dispatcher;
    {
        // Copied under the lock but called after it is released: an event that runs at once may
        // itself dispatch or install a dispatcher, and would deadlock on a mutex still held.
        std::lock_guard lock(g_dispatchMutex);
        dispatcher = g_dispatcher;
    }
    if (dispatcher)
        dispatcher(std::move(call));
    else
        call();
}
