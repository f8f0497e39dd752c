// SPDX-License-Identifier: GPL-3.0-or-later
#include "speechd/Speaker.h"

#include "speech/engines/EngineSettings.h"
#include "speech/platform/Lexicon.h"
#include "speech/platform/SpProvider.h"
#include "speech/platform/VoiceCatalog.h"
#include "speech/text/TextFrontEnd.h"

#include <QDebug>

#include <algorithm>

namespace {

// Silence goes out in blocks this long, so that a stop ends a long pause at once.
constexpr int kSilenceBlockMs = 40;

// Built on first use, which normally falls in warmUp(), and kept for the life of the process.
TextFrontEnd& frontEnd()
{
    // The speaker thread alone prepares text.
    static TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
    return frontEnd;
}

// The prosody for one piece: the message's settings with the piece's own changes on top, held to
// the ranges. A base rate of 8 with a delta of 5 gives 13, cut to 10; volume 80 at 50 percent
// gives 40. Punctuation is spoken when either side asks for it.
Prosody prosodyOf(const Prosody& base, const SpeechPiece& piece)
{
    Prosody prosody = base;
    prosody.rate = std::clamp(base.rate + piece.rateDelta, -10, 10);
    prosody.volume = std::clamp(base.volume * piece.volumePercent / 100, 0, 100);
    prosody.pitch = std::clamp(base.pitch + piece.pitch, -10, 10);
    prosody.punctuation = piece.punctuation || base.punctuation;
    return prosody;
}

} // namespace

Speaker::Speaker(SpeakerEvents& events, SpeakerSetup setup)
    : m_events(events), m_devices(setup.devices ? std::move(setup.devices) : SpProvider::standard()),
      m_serverLeadMs(setup.serverLeadMs)
{
    // Started in the body, when the members run() uses are built. speak() may be called at once:
    // its request waits in m_next until the warm-up is over.
    m_thread = std::thread([this] { run(); });
}

Speaker::~Speaker()
{
    {
        std::lock_guard lock(m_mutex);
        // m_quit ends the loop in run(), m_stop the message being spoken, and abort() frees a
        // write or drain that is blocking.
        m_quit = true;
        m_stop = true;
        if (m_output)
            m_output->abort();
    }
    m_wake.notify_all();
    // A message in progress still reports finish() before the thread ends, so the events object
    // must be alive until here.
    m_thread.join();
}

// deliver() reads both values afresh for every block, so a change made during a message holds from
// its next block.
void Speaker::setAudio(Audio audio, const std::string& sink)
{
    std::lock_guard lock(m_mutex);
    m_audio = audio;
    m_sink = sink;
}

Speaker::Audio Speaker::audio() const
{
    std::lock_guard lock(m_mutex);
    return m_audio;
}

bool Speaker::speak(SpeakRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_busy)
            return false;
        // Set here and not when the thread takes the request, so a second speak() in between is
        // refused.
        m_busy = true;
        // Cleared here and not in run(): a stop() that comes before the thread has taken the
        // request must still count.
        m_stop = false;
        m_pause = false;
        m_next = std::move(request);
    }
    // run(), waitIdle() and pace() wait on the same condition, so waking just one could wake the
    // wrong one.
    m_wake.notify_all();
    return true;
}

void Speaker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Without this an idle output would be aborted for no message.
        if (!m_busy)
            return;
        m_stop = true;
        if (m_output)
            m_output->abort();
    }
    m_wake.notify_all(); // a paced send waits on it
}

void Speaker::pause()
{
    std::lock_guard lock(m_mutex);
    // Just a request: perform() looks at it after a mark, so a message with no mark to come plays
    // to its end.
    if (m_busy)
        m_pause = true;
}

bool Speaker::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void Speaker::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_busy; });
}

// Call it from the thread that calls speak(): the lock is released before the output is opened,
// and a message starting then would use the output too.
bool Speaker::soundReady(const SpTokenPtr& voice)
{
    std::string sink;
    {
        std::lock_guard lock(m_mutex);
        if (m_busy || m_audio != Audio::Module || !m_soundLost)
            return true;
        sink = m_sink;
    }
    // No message is spoken: the speaker's thread leaves the output alone until the next one.
    const std::shared_ptr<SpeechEngine> engine = VoiceCatalog::engineFor(voice);
    return openOutput(engine ? engine->sampleRate() : m_outputRate, sink);
}

// Takes m_mutex, which is not recursive, so never call it with the lock held.
bool Speaker::stopping() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

// The first message would otherwise wait for MeCab, KANJIDIC and the engines
// to load; a screen reader's first word should come as fast as the others.
void Speaker::warmUp()
{
    const LexiconSnapshotPtr lexicon = Lexicon::current();
    for (const SpTokenPtr& voice :
         {VoiceCatalog::defaultVoice(), VoiceCatalog::resolveVoice("Language=411", "")}) {
        if (!voice)
            continue;
        frontEnd().prepare(QStringLiteral("日本語のGitHub"), SVSFIsXML, voice, nullptr, lexicon.get());
        // The sink refuses the first block, so the engine is made ready and nothing is heard.
        if (const auto engine = VoiceCatalog::engineFor(voice))
            engine->speak("a", Prosody(), [](const std::int16_t*, std::size_t) { return false; });
    }
}

void Speaker::run()
{
    // An exception leaving the thread's function would end the process.
    try {
        warmUp();
    } catch (...) {
        qWarning("sd_orvel: the voices could not be prepared ahead");
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_next; });
        // Looked at before m_next: at shutdown a request not yet taken is dropped, with neither
        // begin() nor finish().
        if (m_quit)
            return;
        SpeakRequest request = std::move(*m_next);
        m_next.reset();
        if (m_output)
            m_output->reset(); // a stop of the last message aborted it
        // Makes pace() start a new clock at this message's first block.
        m_sentMs = -1;
        m_playedThisMessage = false;
        // Speaking runs unlocked, so that stop() and pause() can get in.
        lock.unlock();

        // Stays End when speaking throws, so a failed message still gets its finish().
        SpeakerEvents::Ending ending = SpeakerEvents::Ending::End;
        m_events.begin();
        // An engine failing on one message ends that message; the module goes on.
        try {
            // Here rather than on the thread that reads commands, which must take a STOP at any time.
            if (!request.ssml.isEmpty())
                request.parts = ssmlToParts(request.ssml);
            ending = perform(request);
        } catch (const std::exception& e) {
            qWarning("sd_orvel: speaking failed: %s", e.what());
        } catch (...) {
            qWarning("sd_orvel: speaking failed");
        }
        lock.lock();
        // A stop that arrives after perform() has returned still wins over End or Pause.
        if (m_stop)
            ending = SpeakerEvents::Ending::Stop;
        // Cleared before finish(), so that whoever hears of the end can speak() again at once.
        // waitIdle() may therefore return while finish() is still running.
        m_busy = false;
        lock.unlock();
        m_wake.notify_all();
        m_events.finish(ending);
        lock.lock();
    }
}

SpeakerEvents::Ending Speaker::perform(const SpeakRequest& request)
{
    if (!request.icon.isEmpty()) {
        m_events.icon(request.icon);
        return SpeakerEvents::Ending::End;
    }
    for (const SsmlPart& part : request.parts) {
        if (!speakPart(request, part))
            return SpeakerEvents::Ending::Stop;
        if (part.mark.isEmpty())
            continue;
        // A mark is told when the sound before it has been heard.
        if (!drainOutput())
            return SpeakerEvents::Ending::Stop;
        m_events.mark(part.mark);
        // Taken after mark(), which runs unlocked, and released at the end of this pass, before
        // speakPart() locks again.
        std::lock_guard lock(m_mutex);
        if (m_pause)
            return SpeakerEvents::Ending::Pause;
    }
    if (!drainOutput())
        return SpeakerEvents::Ending::Stop;
    return SpeakerEvents::Ending::End;
}

bool Speaker::speakPart(const SpeakRequest& request, const SsmlPart& part)
{
    // Two marks in a row, or one at the very start, leave a part with nothing to say.
    if (part.markup.trimmed().isEmpty())
        return !stopping();
    Prosody base = request.prosody;
    base.engineSettings = EngineSettings::current();
    // The local keeps the snapshot alive while the front end uses the bare pointer.
    const LexiconSnapshotPtr lexicon = Lexicon::current();
    const int flags = SVSFIsXML | (base.punctuation ? SVSFNLPSpeakPunc : 0);
    const FrontEndResult prepared =
        frontEnd().prepare(part.markup, flags, request.voice, nullptr, lexicon.get());
    const std::shared_ptr<SpeechEngine> mainEngine = VoiceCatalog::engineFor(request.voice);
    // With no engine the part is passed over, but its mark is still told.
    if (!mainEngine)
        return !stopping();
    for (const SpeechPiece& piece : prepared.pieces) {
        std::shared_ptr<SpeechEngine> engine = mainEngine;
        if (piece.voice) {
            if (auto other = VoiceCatalog::engineFor(piece.voice))
                engine = other;
        }
        const int rate = engine->sampleRate();
        // The silence comes before the piece's text; a piece may be silence alone.
        if (piece.silenceMs > 0 && !silence(piece.silenceMs, rate))
            return false;
        if (piece.text.empty() && piece.runs.empty())
            continue;
        const PcmSink sink = [this, rate](const std::int16_t* s, std::size_t n) {
            return deliver(s, n, rate);
        };
        const HRESULT hr = piece.runs.empty() ? engine->speak(piece.text, prosodyOf(base, piece), sink)
                                              : engine->speakRuns(piece.runs, prosodyOf(base, piece), sink);
        // S_FALSE is the answer when the sink has refused a block. A real failure is logged below
        // and the next piece is tried.
        if (hr == S_FALSE || stopping())
            return false;
        if (Failed(hr))
            qWarning("sd_orvel: the engine failed on a piece: 0x%08x", unsigned(hr));
    }
    return !stopping();
}

bool Speaker::silence(std::int64_t ms, int rate)
{
    // At 22050 Hz a block is 882 samples, so 100 ms, 2205 samples, goes out as 882, 882 and 441.
    // The minimum of 1 keeps the loop below moving.
    const std::size_t block = std::size_t(std::max(1, rate * kSilenceBlockMs / 1000));
    const std::vector<std::int16_t> zeros(block);
    for (std::int64_t left = std::int64_t(rate) * ms / 1000; left > 0; left -= std::int64_t(block)) {
        if (!deliver(zeros.data(), std::size_t(std::min<std::int64_t>(left, std::int64_t(block))), rate))
            return false;
    }
    return true;
}

bool Speaker::deliver(const std::int16_t* samples, std::size_t count, int rate)
{
    Audio audio;
    std::string sink;
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return false;
        audio = m_audio;
        sink = m_sink;
    }
    if (audio == Audio::Server) {
        m_events.audio(samples, count, rate);
        return pace(count, rate);
    }
    return play(samples, count, rate, sink);
}

// Orvel's own sound output, reopened when an engine of another rate speaks.
bool Speaker::play(const std::int16_t* samples, std::size_t count, int rate, const std::string& sink)
{
    if ((!m_output || m_outputRate != rate || m_outputSink != sink) && !openOutput(rate, sink))
        return false;
    HRESULT hr = m_output->write(samples, count * sizeof(std::int16_t));
    if (hr == S_OK) {
        m_playedThisMessage = true;
        return !stopping();
    }
    if (hr == S_FALSE || stopping())
        return false;
    // A stream that fails before this message played anything was most likely
    // broken between messages, by a sound server that restarted: a new
    // connection carries on. One that fails while playing ends the message.
    const bool stale = !m_playedThisMessage;
    outputFailed("write", hr);
    if (!stale || !openOutput(rate, sink))
        return false;
    // The block that failed is written again, once.
    hr = m_output->write(samples, count * sizeof(std::int16_t));
    if (hr == S_OK) {
        m_playedThisMessage = true;
        return !stopping();
    }
    if (hr != S_FALSE && !stopping())
        outputFailed("write", hr);
    return false;
}

bool Speaker::openOutput(int rate, const std::string& sink)
{
    // The old output is closed before the new one is opened. Opening then runs without the lock,
    // so stop() need not wait for it.
    dropOutput();
    const int type = SpAudioFormat::typeFor(rate, 16, 1);
    std::unique_ptr<AudioOutput> fresh;
    const HRESULT hr = type == 0 ? E_INVALIDARG : m_devices->openDevice(sink, type, &fresh);
    if (Failed(hr) || !fresh) {
        qWarning("sd_orvel: no sound output for %d Hz on %s: 0x%08x", rate,
                 sink.empty() ? "the default sink" : sink.c_str(), unsigned(hr));
        m_soundLost = true;
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_output = std::move(fresh);
    m_outputRate = rate;
    m_outputSink = sink;
    m_soundLost = false;
    return true;
}

void Speaker::dropOutput()
{
    // Declared outside the locked block, so the output is destroyed after the lock is released.
    std::unique_ptr<AudioOutput> old;
    {
        std::lock_guard lock(m_mutex); // abort() may be reaching it
        old = std::move(m_output);
    }
}

void Speaker::outputFailed(const char* what, HRESULT hr)
{
    qWarning("sd_orvel: the sound output failed (%s: 0x%08x); the next message connects again", what,
             unsigned(hr));
    dropOutput();
    m_soundLost = true;
}

bool Speaker::pace(std::size_t count, int rate)
{
    const auto now = std::chrono::steady_clock::now();
    if (m_sentMs < 0) {
        m_paceStart = now;
        m_sentMs = 0;
    }
    // Counted from the message's start, so time lost in synthesis is made up. With a lead of 120
    // ms and blocks of 100 ms, the first is due at -20 ms and passes at once; the second holds the
    // thread until 80 ms.
    m_sentMs += double(count) * 1000.0 / rate;
    if (m_serverLeadMs < 0)
        return !stopping();
    const auto due =
        m_paceStart + std::chrono::microseconds(std::int64_t((m_sentMs - m_serverLeadMs) * 1000));
    std::unique_lock lock(m_mutex);
    m_wake.wait_until(lock, due, [this] { return m_stop || m_quit; });
    return !m_stop;
}

bool Speaker::drainOutput()
{
    if (stopping())
        return false;
    // Blocks for the server have already been handed over, so there is nothing here to wait for.
    if (!m_output || audio() == Audio::Server)
        return true;
    const HRESULT hr = m_output->drain();
    if (hr == S_OK)
        return !stopping();
    if (hr != S_FALSE && !stopping())
        outputFailed("drain", hr);
    return false;
}
