// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/platform/SpVoice.h"

#include "base/Logging.h"
#include "speech/core/TokenMatch.h"
#include "speech/engines/EngineSettings.h"
#include "speech/platform/Lexicon.h"
#include "speech/platform/PlatformWindows.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpProvider.h"
#include "speech/platform/VoiceCatalog.h"
#include "speech/sound/AudioOutputs.h"
#include "speech/sound/FormatConverter.h"
#include "speech/text/TextFrontEnd.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Lines spoken one after another would run together: each utterance ends
// with a short pause of its own.
constexpr int kTrailingSilenceMs = 100;
// Silence goes out in blocks this long, about an engine callback's worth: a
// pause of hours never sits in memory whole, and a purge ends it at once.
constexpr int kSilenceBlockMs = 40;

// What an exception that reached the worker means for the line.
HRESULT resultOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The default audio output stream: the device, with a format of its own.
class SpAudioOutStream : public SpBaseStream {
public:
    explicit SpAudioOutStream(int type) { m_format->put_Type(type); }
};

QString tokenId(const SpTokenPtr& token)
{
    return token ? token->Id() : QStringLiteral("(default)");
}

int nativeFormatType(const std::shared_ptr<SpeechEngine>& engine)
{
    const int type = engine ? SpAudioFormat::typeFor(engine->sampleRate(), 16, 1) : 0;
    return type ? type : SAFT22kHz16BitMono;
}

struct Job {
    unsigned stream = 0;
    QString text;
    int flags = 0;
    SpTokenPtr voice;
    std::shared_ptr<SpeechEngine> engine;
    Prosody prosody;
    std::shared_ptr<SpFileStream> file; // set when speaking into a file
    std::string sink;                   // the device otherwise; empty = the default one
    int formatType = SAFT22kHz16BitMono;
};

// What queued events need after the voice object is gone.
struct EventTarget {
    std::mutex mutex;
    SpVoice::EventHandler handler;
    int interests = 0;
    bool alive = true;
};

} // namespace

class SpVoiceImpl {
public:
    explicit SpVoiceImpl(std::shared_ptr<SpProvider> provider);
    ~SpVoiceImpl();

    const std::shared_ptr<SpProvider> provider;

    // Settings, on the user-interface thread.
    SpTokenPtr voice;
    SpTokenPtr output; // nullptr: the default audio output
    SpStreamPtr stream;
    int deviceFormatType = SAFT22kHz16BitMono; // the format the device stream was last set with
    int volume = 100;
    int rate = 0;
    bool allowFormatChanges = true;
    std::shared_ptr<EventTarget> events = std::make_shared<EventTarget>();

    HRESULT speak(const QString& text, int flags, unsigned* streamNumber);
    void purge();
    bool waitUntilDone(int ms);
    void pause();
    void resume();
    SpVoiceStatus status();

private:
    class Synthesis;

    void startWorker();
    void run();
    HRESULT perform(Job& job, unsigned generation);
    void enterSentence(const FrontEndResult& prepared, int index);
    HRESULT openOutput(const Job& job, AudioOutput** out);
    HRESULT finishUtterance(AudioOutput& out);
    void dropFailedDevice(const Job& job);
    void raise(int type, unsigned stream);
    bool cancelled(unsigned generation);

    std::mutex m_mutex;
    std::condition_variable m_wake; // the worker: new work, resume, purge, stop
    std::condition_variable m_done; // waiters: the queue is spoken
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_paused = false;
    bool m_stop = false;
    unsigned m_generation = 0; // a purge moves it on; the worker drops older work
    unsigned m_nextStream = 0;
    unsigned m_currentStream = 0;
    int m_sentencePosition = 0;
    int m_sentenceLength = 0;
    HRESULT m_lastResult = S_OK;
    // The worker's alone.
    TextFrontEnd m_frontEnd{VoiceCatalog::resolveVoice};
    MarkupState m_keptMarkup; // what SVSFPersistXML carries to the next Speak
    // Owned by the worker; guarded by m_mutex when replaced, since pause and purge reach it.
    std::unique_ptr<AudioOutput> m_output;
    std::shared_ptr<SpFileStream> m_outputFile; // what m_output speaks into
    std::string m_outputSink;
    bool m_listening = false; // the worker waits for work
    std::thread m_worker;     // started by the first Speak
};

SpVoiceImpl::SpVoiceImpl(std::shared_ptr<SpProvider> p) : provider(std::move(p)) {}

SpVoiceImpl::~SpVoiceImpl()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        ++m_generation;
        m_queue.clear();
        if (m_output)
            m_output->abort();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    m_output.reset();
    std::lock_guard lock(events->mutex);
    events->alive = false;
}

void SpVoiceImpl::raise(int type, unsigned stream)
{
    std::shared_ptr<EventTarget> target = events;
    {
        std::lock_guard lock(target->mutex);
        if (!(target->interests & type) || !target->handler)
            return;
    }
    spDispatch([target, type, stream] {
        SpVoice::EventHandler handler;
        {
            std::lock_guard lock(target->mutex);
            if (!target->alive || !(target->interests & type))
                return;
            handler = target->handler;
        }
        if (handler)
            handler(type, stream);
    });
}

bool SpVoiceImpl::cancelled(unsigned generation)
{
    std::lock_guard lock(m_mutex);
    return generation != m_generation || m_stop;
}

HRESULT SpVoiceImpl::speak(const QString& text, int flags, unsigned* streamNumber)
{
    if (flags & SVSFPurgeBeforeSpeak)
        purge();
    if ((flags & SVSFPurgeBeforeSpeak) && text.isEmpty()) {
        if (streamNumber)
            *streamNumber = 0;
        return S_OK;
    }
    if ((flags & SVSFIsXML) && (flags & SVSFIsNotXML))
        return SPERR_INVALID_FLAGS;
    if (flags & SVSFIsFilename)
        return E_NOTIMPL; // a text never names a file to be read

    Job job;
    job.text = text;
    job.flags = flags;
    job.voice = voice;
    job.engine = provider->engineFor(voice);
    if (!job.engine)
        return SPERR_NOT_FOUND;
    job.prosody.volume = volume;
    job.prosody.rate = rate;
    job.prosody.punctuation = flags & SVSFNLPSpeakPunc;
    if (auto file = std::dynamic_pointer_cast<SpFileStream>(stream)) {
        if (!file->isOpen())
            return SPERR_STREAM_CLOSED;
        job.file = file;
        job.formatType = file->openFormatType();
    } else {
        job.sink = AudioOutputs::sinkName(output);
        job.formatType = deviceFormatType;
    }
    startWorker();
    {
        std::lock_guard lock(m_mutex);
        job.stream = ++m_nextStream;
        m_lastResult = S_OK; // the result is that of the latest Speak
        if (streamNumber)
            *streamNumber = job.stream;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_all();
    if (!(flags & SVSFlagsAsync))
        waitUntilDone(-1);
    return S_OK;
}

void SpVoiceImpl::purge()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        dropped.swap(m_queue);
        if (m_output)
            m_output->abort();
    }
    m_wake.notify_all();
    // Every accepted Speak gets its pair of events, also one purged before it began.
    for (const Job& job : dropped) {
        raise(SVEStartInputStream, job.stream);
        raise(SVEEndInputStream, job.stream);
    }
}

bool SpVoiceImpl::waitUntilDone(int ms)
{
    std::unique_lock lock(m_mutex);
    const auto idle = [this] { return m_queue.empty() && !m_busy; };
    if (ms < 0) {
        m_done.wait(lock, idle);
        return true;
    }
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), idle);
}

void SpVoiceImpl::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
    if (m_output)
        m_output->pause();
}

void SpVoiceImpl::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
        if (m_output)
            m_output->resume();
    }
    m_wake.notify_all();
}

SpVoiceStatus SpVoiceImpl::status()
{
    std::lock_guard lock(m_mutex);
    SpVoiceStatus s;
    s.LastHResult = m_lastResult;
    s.RunningState = (m_busy || !m_queue.empty()) ? SRSEIsSpeaking : SRSEDone;
    s.InputSentencePosition = m_busy ? m_sentencePosition : 0;
    s.InputSentenceLength = m_busy ? m_sentenceLength : 0;
    s.LastStreamNumberQueued = m_nextStream;
    s.CurrentStreamNumber = m_currentStream;
    return s;
}

// A voice object that never speaks (such as the spare one) needs no thread.
// The first Speak waits until the worker listens, so that its line is taken up
// as promptly as later ones: a pause or purge right after it finds it under way.
void SpVoiceImpl::startWorker()
{
    std::unique_lock lock(m_mutex);
    if (m_worker.joinable())
        return;
    m_worker = std::thread([this] { run(); });
    m_done.wait(lock, [this] { return m_listening; });
}

void SpVoiceImpl::run()
{
    std::unique_lock lock(m_mutex);
    m_listening = true;
    m_done.notify_all();
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (!m_queue.empty() && !m_paused); });
        if (m_stop)
            break;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        m_currentStream = job.stream;
        const unsigned generation = m_generation;
        lock.unlock();

        raise(SVEStartInputStream, job.stream);
        HRESULT hr = S_OK;
        // An engine or an allocation failing on one line fails that line; the worker goes on.
        try {
            hr = perform(job, generation);
        } catch (...) {
            hr = resultOf(std::current_exception());
            qCWarning(lcSpeech, "speaking a line failed: 0x%08x", unsigned(hr));
            if (m_output)
                m_output->cancelUtterance();
        }
        raise(SVEEndInputStream, job.stream);

        lock.lock();
        m_lastResult = Failed(hr) ? hr : S_OK;
        m_busy = false;
        m_sentencePosition = 0;
        m_sentenceLength = 0;
        m_done.notify_all();
    }
}

// One utterance on its way from the engines to the output: the pieces'
// samples, converted to the output's format and handed on as they come.
class SpVoiceImpl::Synthesis {
public:
    Synthesis(SpVoiceImpl& voice, const Job& job, unsigned generation, AudioOutput& out)
        : m_voice(voice), m_job(job), m_generation(generation), m_out(out),
          m_inputRate(job.engine->sampleRate()),
          m_converter(std::make_unique<FormatConverter>(m_inputRate, job.formatType))
    {
    }

    // The engine's sample sink: false stops the engine. Engines call it from
    // C frames, so nothing may be thrown out of it.
    bool take(const std::int16_t* samples, std::size_t count)
    {
        if (m_voice.cancelled(m_generation))
            return false;
        try {
            m_converter->process(samples, count, &m_bytes);
        } catch (...) {
            m_bytes.clear();
            fail(resultOf(std::current_exception()));
            return false;
        }
        return deliver();
    }

    // Speaks one piece; false when the utterance ends here (cancelled or failed).
    bool speak(const SpeechPiece& piece)
    {
        std::shared_ptr<SpeechEngine> engine = m_job.engine;
        if (piece.voice) {
            if (std::shared_ptr<SpeechEngine> other = m_voice.provider->engineFor(piece.voice))
                engine = other;
        }
        // A voice tag can hand a piece to an engine of another sample rate.
        if (engine->sampleRate() != m_inputRate) {
            m_converter->flush(&m_bytes);
            m_inputRate = engine->sampleRate();
            m_converter = std::make_unique<FormatConverter>(m_inputRate, m_job.formatType);
        }
        if (piece.silenceMs > 0 && !silence(piece.silenceMs))
            return false;
        if (piece.text.empty() && piece.runs.empty())
            return true;
        const PcmSink sink = [this](const std::int16_t* s, std::size_t n) { return take(s, n); };
        const HRESULT hr = piece.runs.empty() ? engine->speak(piece.text, prosodyOf(piece), sink)
                                              : engine->speakRuns(piece.runs, prosodyOf(piece), sink);
        if (Failed(hr)) {
            qCInfo(lcSpeech, "the engine failed on its text: 0x%08x", unsigned(hr));
            fail(hr);
        }
        return hr == S_OK;
    }

    // The trailing pause, then everything the converter still holds.
    bool close()
    {
        const std::vector<std::int16_t> pause(size_t(m_inputRate) * kTrailingSilenceMs / 1000);
        m_converter->process(pause.data(), pause.size(), &m_bytes);
        m_converter->flush(&m_bytes);
        return deliver();
    }

    HRESULT result() const { return m_result; }
    bool outputFailed() const { return m_outputFailed; }

private:
    Prosody prosodyOf(const SpeechPiece& piece) const
    {
        Prosody prosody = m_job.prosody;
        prosody.rate = std::clamp(prosody.rate + piece.rateDelta, -10, 10);
        prosody.volume = std::clamp(prosody.volume * piece.volumePercent / 100, 0, 100);
        prosody.pitch = std::clamp(piece.pitch, -10, 10);
        prosody.punctuation = piece.punctuation;
        return prosody;
    }

    bool silence(std::int64_t ms)
    {
        const std::int64_t block =
            std::max<std::int64_t>(std::int64_t(m_inputRate) * kSilenceBlockMs / 1000, 1);
        if (m_zeros.size() != std::size_t(block))
            m_zeros.assign(std::size_t(block), 0);
        for (std::int64_t left = std::int64_t(m_inputRate) * ms / 1000; left > 0; left -= block) {
            if (!take(m_zeros.data(), std::size_t(std::min(left, block))))
                return false;
        }
        return true;
    }

    bool deliver()
    {
        if (m_bytes.empty())
            return true;
        const HRESULT hr = m_out.write(m_bytes.data(), m_bytes.size());
        m_bytes.clear();
        if (Failed(hr)) {
            m_outputFailed = true;
            fail(hr);
        }
        return hr == S_OK;
    }

    void fail(HRESULT hr)
    {
        if (Succeeded(m_result))
            m_result = hr;
    }

    SpVoiceImpl& m_voice;
    const Job& m_job;
    const unsigned m_generation;
    AudioOutput& m_out;
    int m_inputRate;
    std::unique_ptr<FormatConverter> m_converter;
    std::string m_bytes;
    std::vector<std::int16_t> m_zeros;
    HRESULT m_result = S_OK;
    bool m_outputFailed = false;
};

HRESULT SpVoiceImpl::perform(Job& job, unsigned generation)
{
    // The lexicons as they are now, for this Speak: a word added meanwhile,
    // here or by another program, is heard from the next line on.
    const LexiconSnapshotPtr lexicon = Lexicon::current();
    // So are the engines' settings, the same for every piece of the Speak.
    job.prosody.engineSettings = EngineSettings::current();
    const FrontEndResult prepared =
        m_frontEnd.prepare(job.text, job.flags, job.voice, &m_keptMarkup, lexicon.get());
    enterSentence(prepared, 0);
    if (cancelled(generation))
        return S_OK;

    AudioOutput* out = nullptr;
    const HRESULT opened = openOutput(job, &out);
    if (Failed(opened))
        return opened;

    Synthesis synthesis(*this, job, generation, *out);
    for (const SpeechPiece& piece : prepared.pieces) {
        enterSentence(prepared, piece.sentence);
        if (!synthesis.speak(piece))
            break;
    }
    if (cancelled(generation) || Failed(synthesis.result()) || !synthesis.close()) {
        out->cancelUtterance();
        if (synthesis.outputFailed())
            dropFailedDevice(job);
        return synthesis.result();
    }
    const HRESULT finished = finishUtterance(*out);
    if (Failed(finished))
        dropFailedDevice(job);
    return Failed(finished) ? finished : synthesis.result();
}

// A device stream that failed stays failed (its server went away or hung):
// the next Speak opens a fresh one, on a new connection when the server is back.
void SpVoiceImpl::dropFailedDevice(const Job& job)
{
    if (job.file)
        return;
    std::unique_ptr<AudioOutput> failed;
    std::lock_guard lock(m_mutex);
    failed = std::move(m_output);
    m_outputSink.clear();
}

void SpVoiceImpl::enterSentence(const FrontEndResult& prepared, int index)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && std::size_t(index) < prepared.sentences.size()) {
        m_sentencePosition = prepared.sentences[std::size_t(index)].position;
        m_sentenceLength = prepared.sentences[std::size_t(index)].length;
    }
}

HRESULT SpVoiceImpl::openOutput(const Job& job, AudioOutput** out)
{
    bool reuse;
    {
        std::lock_guard lock(m_mutex);
        reuse = m_output && m_outputFile == job.file && m_outputSink == job.sink &&
                m_output->formatType() == job.formatType;
    }
    if (!reuse) {
        std::unique_ptr<AudioOutput> fresh;
        const HRESULT hr = job.file ? job.file->openWriter(job.formatType, &fresh)
                                    : provider->openDevice(job.sink, job.formatType, &fresh);
        std::unique_ptr<AudioOutput> old;
        std::lock_guard lock(m_mutex);
        old = std::move(m_output);
        m_output = std::move(fresh);
        m_outputFile = job.file;
        m_outputSink = job.sink;
        if (m_output && m_paused)
            m_output->pause();
        if (Failed(hr))
            return hr;
    }
    // Nothing else replaces the output while the worker speaks into it.
    m_output->reset();
    *out = m_output.get();
    return S_OK;
}

HRESULT SpVoiceImpl::finishUtterance(AudioOutput& out)
{
    HRESULT hr = out.endUtterance();
    if (Failed(hr))
        return hr;
    // Queued lines play back to back; only the last one waits for the sound to end.
    bool more;
    {
        std::lock_guard lock(m_mutex);
        more = !m_queue.empty();
    }
    if (!more) {
        hr = out.drain();
        if (Failed(hr))
            return hr;
    }
    return S_OK;
}

SpVoice::SpVoice(std::shared_ptr<SpProvider> provider) : d(std::make_unique<SpVoiceImpl>(std::move(provider)))
{
}
SpVoice::~SpVoice() = default;

HRESULT SpVoice::create(std::unique_ptr<SpVoice>* voice, std::shared_ptr<SpProvider> provider)
{
    if (!voice)
        return E_POINTER;
    voice->reset();
    if (!provider)
        provider = SpProvider::standard();
    const HRESULT allowed = provider->beginCreate(SpObjectKind::Voice);
    if (Failed(allowed))
        return allowed;
    const SpTokenPtr fallback = VoiceCatalog::defaultVoice();
    if (!fallback)
        return SPERR_NOT_FOUND;
    const int type = nativeFormatType(provider->engineFor(fallback));
    std::unique_ptr<SpVoice> created(new SpVoice(std::move(provider)));
    created->d->voice = fallback;
    created->d->deviceFormatType = type;
    created->d->stream = std::make_shared<SpAudioOutStream>(created->d->deviceFormatType);
    *voice = std::move(created);
    return S_OK;
}

HRESULT SpVoice::GetVoices(const QString& required, const QString& optional, SpObjectTokens* tokens) const
{
    if (!tokens)
        return E_POINTER;
    return matchTokens(VoiceCatalog::voices(), required, optional, tokens);
}

HRESULT SpVoice::GetAudioOutputs(const QString& required, const QString& optional,
                                 SpObjectTokens* tokens) const
{
    if (!tokens)
        return E_POINTER;
    std::vector<SpTokenPtr> outputs;
    const HRESULT hr = AudioOutputs::list(&outputs);
    if (Failed(hr))
        return hr;
    return matchTokens(outputs, required, optional, tokens);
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
    qCDebug(lcSpeech, "voice object %p: voice %s", static_cast<void*>(this), qUtf8Printable(tokenId(token)));
    const std::shared_ptr<SpeechEngine> engine = d->provider->engineFor(token);
    if (!engine)
        return E_INVALIDARG;
    d->voice = token;
    // A device stream follows the voice's own format unless told not to.
    if (d->allowFormatChanges && std::dynamic_pointer_cast<SpAudioOutStream>(d->stream)) {
        d->deviceFormatType = nativeFormatType(engine);
        d->stream->format()->put_Type(d->deviceFormatType);
    }
    return S_OK;
}

HRESULT SpVoice::GetNativeFormatType(const SpTokenPtr& voice, int* type) const
{
    if (!type)
        return E_POINTER;
    const std::shared_ptr<SpeechEngine> engine = d->provider->engineFor(voice);
    if (!engine)
        return E_INVALIDARG;
    *type = nativeFormatType(engine);
    return S_OK;
}

HRESULT SpVoice::get_AudioOutput(SpTokenPtr* token) const
{
    if (!token)
        return E_POINTER;
    *token = d->output ? d->output : AudioOutputs::defaultOutput();
    return S_OK;
}

HRESULT SpVoice::putref_AudioOutput(const SpTokenPtr& token)
{
    qCDebug(lcSpeech, "voice object %p: audio output %s", static_cast<void*>(this),
            qUtf8Printable(tokenId(token)));
    if (token && AudioOutputs::sinkName(token).empty())
        return E_INVALIDARG;
    d->output = token;
    // Choosing a device leaves a file stream for the device's own stream.
    if (!std::dynamic_pointer_cast<SpAudioOutStream>(d->stream))
        d->stream = std::make_shared<SpAudioOutStream>(d->deviceFormatType);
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
    qCDebug(lcSpeech, "voice object %p: output stream %s, format %d", static_cast<void*>(this),
            !stream                                               ? "default"
            : std::dynamic_pointer_cast<SpAudioOutStream>(stream) ? "device"
                                                                  : "file",
            stream && stream->format() ? stream->format()->type() : 0);
    if (!stream) {
        d->output = nullptr;
        d->stream = std::make_shared<SpAudioOutStream>(nativeFormatType(d->provider->engineFor(d->voice)));
        d->deviceFormatType = d->stream->format()->type();
        return S_OK;
    }
    d->stream = stream;
    if (std::dynamic_pointer_cast<SpAudioOutStream>(stream))
        d->deviceFormatType = stream->format()->type(); // setting it again applies a changed format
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
    qCDebug(lcSpeech, "voice object %p: volume %d", static_cast<void*>(this), volume);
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
    qCDebug(lcSpeech, "voice object %p: rate %d", static_cast<void*>(this), rate);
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
    std::lock_guard lock(d->events->mutex);
    *interests = d->events->interests;
    return S_OK;
}

HRESULT SpVoice::put_EventInterests(int interests)
{
    std::lock_guard lock(d->events->mutex);
    d->events->interests = interests;
    return S_OK;
}

HRESULT SpVoice::Speak(const QString& text, int flags, unsigned* streamNumber)
{
    return d->speak(text, flags, streamNumber);
}

HRESULT SpVoice::WaitUntilDone(int msTimeout, bool* done)
{
    const bool finished = d->waitUntilDone(msTimeout);
    if (done)
        *done = finished;
    return S_OK;
}

HRESULT SpVoice::Pause()
{
    d->pause();
    return S_OK;
}

HRESULT SpVoice::Resume()
{
    d->resume();
    return S_OK;
}

HRESULT SpVoice::get_Status(SpVoiceStatus* status) const
{
    if (!status)
        return E_POINTER;
    *status = d->status();
    return S_OK;
}

HRESULT SpVoice::IsUISupported(const QString& typeOfUI, bool* supported) const
{
    if (!supported)
        return E_POINTER;
    const std::shared_ptr<SpPlatformWindow> window = SpPlatformWindows::find(typeOfUI);
    *supported = window && window->supports(SpUiContext::of(d->voice, d->output));
    return S_OK;
}

HRESULT SpVoice::DisplayUI(void* parentWindow, const QString& title, const QString& typeOfUI)
{
    const std::shared_ptr<SpPlatformWindow> window = SpPlatformWindows::find(typeOfUI);
    if (!window)
        return E_NOTIMPL;
    const SpUiContext context = SpUiContext::of(d->voice, d->output);
    if (!window->supports(context))
        return E_NOTIMPL;
    qCDebug(lcSpeech, "voice object %p: window %s", static_cast<void*>(this), qUtf8Printable(typeOfUI));
    return window->show(parentWindow, title, context);
}

void SpVoice::setEventHandler(EventHandler handler)
{
    std::lock_guard lock(d->events->mutex);
    d->events->handler = std::move(handler);
}
