/*
 * Keeps a voice object's settings in an SpVoiceImpl and gives access to them through calls that
 * answer with an HRESULT. create() hands over a voice with default settings, or none when the test
 * hook asks for a failure. The getters return E_POINTER for a null pointer, and a refused volume
 * or rate leaves the earlier value in place.
 */
#include "speech/SpVoice.h"

#include "speech/SpTesting.h"

// Holds the voice object's settings; the engines speak through it.
class SpVoiceImpl {
public:
    SpTokenPtr voice;
    SpTokenPtr output;
    SpStreamPtr stream = std::make_shared<SpBaseStream>();
    int volume = 100;
    int rate = 0;
    bool allowFormatChanges = true;
    int interests = 0;
    SpVoice::EventHandler handler;
};

SpVoice::SpVoice() : d(std::make_unique<SpVoiceImpl>()) {}
// Defined here, where SpVoiceImpl is complete, because destroying it through d needs the full
// type.
SpVoice::~SpVoice() = default;

HRESULT SpVoice::create(std::unique_ptr<SpVoice>* voice)
{
    if (!voice)
        return E_POINTER;
    // Cleared before the hook is asked, so a failed creation leaves null and not a voice from an
    // earlier call.
    voice->reset();
    if (SpTesting::creationFails(SpTesting::VoiceObject))
        return E_FAIL;
    voice->reset(new SpVoice());
    return S_OK;
}

HRESULT SpVoice::GetVoices(const QString&, const QString&, SpObjectTokens* tokens) const
{
    if (!tokens)
        return E_POINTER;
    *tokens = SpObjectTokens();
    // S_OK goes with an empty list too, so a caller must look at the list before taking a voice
    // from it.
    return S_OK;
}

HRESULT SpVoice::GetAudioOutputs(const QString&, const QString&, SpObjectTokens* tokens) const
{
    if (!tokens)
        return E_POINTER;
    *tokens = SpObjectTokens();
    return S_OK;
}

HRESULT SpVoice::get_Voice(SpTokenPtr* token) const
{
    if (!token)
        return E_POINTER;
    *token = d->voice;
    return S_OK;
}

HRESULT SpVoice::putref_Voice(const SpTokenPtr& token)
{
    // A null token is stored as given; get_Voice() then returns null with S_OK.
    d->voice = token;
    return S_OK;
}

HRESULT SpVoice::get_AudioOutput(SpTokenPtr* token) const
{
    if (!token)
        return E_POINTER;
    *token = d->output;
    return S_OK;
}

HRESULT SpVoice::putref_AudioOutput(const SpTokenPtr& token)
{
    d->output = token;
    return S_OK;
}

HRESULT SpVoice::get_AudioOutputStream(SpStreamPtr* stream) const
{
    if (!stream)
        return E_POINTER;
    *stream = d->stream;
    return S_OK;
}

HRESULT SpVoice::putref_AudioOutputStream(const SpStreamPtr& stream)
{
    // Null is replaced by a fresh base stream, so d->stream is never null and
    // get_AudioOutputStream() has an object to hand out.
    d->stream = stream ? stream : std::make_shared<SpBaseStream>();
    return S_OK;
}

HRESULT SpVoice::get_Volume(int* volume) const
{
    if (!volume)
        return E_POINTER;
    *volume = d->volume;
    return S_OK;
}

HRESULT SpVoice::put_Volume(int volume)
{
    // Both ends are valid: 0 and 100 are stored, -1 and 101 are refused.
    if (volume < 0 || volume > 100)
        return E_INVALIDARG;
    d->volume = volume;
    return S_OK;
}

HRESULT SpVoice::get_Rate(int* rate) const
{
    if (!rate)
        return E_POINTER;
    *rate = d->rate;
    return S_OK;
}

HRESULT SpVoice::put_Rate(int rate)
{
    // The range is symmetric about the default 0: -10 and 10 are stored, 11 is refused.
    if (rate < -10 || rate > 10)
        return E_INVALIDARG;
    d->rate = rate;
    return S_OK;
}

HRESULT SpVoice::get_AllowAudioOutputFormatChangesOnNextSet(bool* allow) const
{
    if (!allow)
        return E_POINTER;
    *allow = d->allowFormatChanges;
    return S_OK;
}

HRESULT SpVoice::put_AllowAudioOutputFormatChangesOnNextSet(bool allow)
{
    d->allowFormatChanges = allow;
    return S_OK;
}

HRESULT SpVoice::get_EventInterests(int* interests) const
{
    if (!interests)
        return E_POINTER;
    *interests = d->interests;
    return S_OK;
}

HRESULT SpVoice::put_EventInterests(int interests)
{
    d->interests = interests;
    return S_OK;
}

HRESULT SpVoice::Speak(const QString&, int, unsigned* streamNumber)
{
    // The number is optional; it is zeroed so that the caller does not read an old one after the
    // error.
    if (streamNumber)
        *streamNumber = 0;
    return E_NOTIMPL;
}

HRESULT SpVoice::WaitUntilDone(int, bool* done)
{
    if (done)
        *done = true;
    return S_OK;
}

HRESULT SpVoice::Pause() { return S_OK; }
HRESULT SpVoice::Resume() { return S_OK; }

HRESULT SpVoice::get_Status(SpVoiceStatus* status) const
{
    if (!status)
        return E_POINTER;
    *status = SpVoiceStatus();
    return S_OK;
}

HRESULT SpVoice::IsUISupported(const QString&, bool* supported) const
{
    if (!supported)
        return E_POINTER;
    *supported = false;
    return S_OK;
}

HRESULT SpVoice::DisplayUI(void*, const QString&, const QString&) { return E_NOTIMPL; }

void SpVoice::setEventHandler(EventHandler handler) { d->handler = std::move(handler); }
