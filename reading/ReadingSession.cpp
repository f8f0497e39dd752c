// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/ReadingSession.h"

#include "base/Logging.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpProvider.h"
#include "speech/platform/SpVoice.h"

// Holds the speech objects of a reading together and ties the engine's failures to messages.
// create() makes four category voices, the spare voice and the file stream, then the engine over
// raw pointers to them, so an existing engine is the sign that the whole set exists. Voice
// settings go to the category voices, run() picks the first category and hands over to the engine,
// and a voice's end-of-stream event leads to reportEndStream() unless a handler was set. run()
// needs a successful create() before it.
ReadingSession::ReadingSession(CIni* ini, CMsg* msg, std::shared_ptr<SpProvider> provider)
    : m_ini(ini), m_msg(msg), m_provider(std::move(provider))
{
}

// The voice objects go first: a dead voice object drops its queued events.
ReadingSession::~ReadingSession()
{
    // The engine was given raw pointers to the voices and the stream, so it has to be gone before
    // they are.
    m_engine.reset();
    forgetObjects();
}

// Also clears up after a create() that failed part way. It leaves m_engine alone, so it may run
// only while there is no engine.
void ReadingSession::forgetObjects()
{
    for (auto& voice : m_voices)
        voice.reset();
    m_spare.reset();
    m_stream.reset();
}

bool ReadingSession::create()
{
    // Once ok is false the && skips each further create call: if the second voice fails, the
    // third, the fourth and the spare are not tried, and the stream is not either.
    bool ok = true;
    for (auto& voice : m_voices)
        ok = ok && Succeeded(SpVoice::create(&voice, m_provider));
    ok = ok && Succeeded(SpVoice::create(&m_spare, m_provider));
    if (!ok) {
        m_msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: Voiceオブジェクトが作成できません");
    } else if (Failed(SpFileStream::create(&m_stream, m_provider))) {
        m_msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: FileStreamオブジェクトが作成できません");
        ok = false;
    }
    if (!ok) {
        qCInfo(lcReading, "the speech objects could not be created");
        forgetObjects();
        return false;
    }
    // Handlers are attached only now that every object exists. They capture this, and look
    // m_endStream up at each event, so a handler set after create() still takes effect.
    for (auto& voice : m_voices) {
        voice->put_AllowAudioOutputFormatChangesOnNextSet(false);
        voice->put_EventInterests(SVEStartInputStream | SVEEndInputStream | SVEPrivate);
        voice->setEventHandler([this](int type, unsigned) {
            if (type != SVEEndInputStream)
                return;
            if (m_endStream)
                m_endStream();
            else
                reportEndStream();
        });
    }
    m_spare->put_AllowAudioOutputFormatChangesOnNextSet(false);
    // Built last, since created() looks at nothing but this pointer.
    m_engine = std::make_unique<CVoice>(m_ini, m_msg, m_voices[0].get(), m_voices[1].get(), m_voices[2].get(),
                                        m_voices[3].get(), m_stream.get());
    return true;
}

SpVoice* ReadingSession::voice(int index) const
{
    return index >= 0 && index < 4 ? m_voices[index].get() : nullptr;
}

void ReadingSession::fillLists()
{
    m_lists.fill(m_spare.get());
}

bool ReadingSession::refreshOutputs(bool readingInProgress)
{
    if (!created())
        return false;
    // Outputs already listed are kept as they are, and the voices are not set up again.
    if (!m_lists.outputs.isEmpty())
        return true;
    // Filled apart from m_lists, so that an exception or a list still empty leaves the current
    // lists untouched. Only the outputs are taken over from it below.
    VoiceLists fresh;
    try {
        fresh.fill(m_spare.get());
    } catch (const SpError& e) {
        qCInfo(lcReading, "the audio outputs could not be listed: result 0x%08x", unsigned(e.code()));
        return false;
    }
    if (fresh.outputs.isEmpty())
        return false;
    qCInfo(lcReading, "a sound server came: %d audio outputs", int(fresh.outputs.size()));
    m_lists.outputs = fresh.outputs;
    // A category whose settings fail does not change the result, which only says that outputs are
    // listed.
    for (int category = 1; category <= 4; ++category)
        applyVoiceSettings(category, readingInProgress);
    return true;
}

bool ReadingSession::applyVoiceSettings(int category, bool readingInProgress)
{
    if (!created())
        return false;
    // Categories count from 1 and the array from 0: category 3 uses m_voices[2], while 0 or 7
    // becomes 1 and uses m_voices[0].
    if (category < 2 || category > 4)
        category = 1;
    return ::ApplyVoiceSettings(category, m_voices[category - 1].get(), m_ini, m_lists, readingInProgress,
                                m_msg);
}

bool ReadingSession::run(std::uint32_t fromLine)
{
    // Category 2 comes first only when comment lines are told apart and COMMENT_TYPE is 2; with 0
    // or 1 the reading starts in category 1.
    m_engine->VoiceCategory = m_ini->COMMENT && m_ini->COMMENT_TYPE == 2 ? 2 : 1;
    return m_engine->Run(fromLine);
}

bool ReadingSession::reportEndStream(const std::function<void()>& beforeReport, int* reported)
{
    if (!m_engine)
        return false;
    const SpVoice* voice = nullptr;
    unsigned stream = 0;
    const int result = m_engine->LastResult(&voice, &stream);
    if (result == 0)
        return false;
    // Events queue up while the reading waits; each reads the latest result,
    // so the end of an earlier line would report a later line's failure again.
    if (voice == m_reportedVoice && stream == m_reportedStream)
        return false;
    // Noted before beforeReport and the message run: should either let another end event be
    // handled, that call finds this failure already reported and returns false.
    m_reportedVoice = voice;
    m_reportedStream = stream;
    // Written only on the way to returning true; otherwise the caller's variable keeps its value.
    if (reported)
        *reported = result;
    qCInfo(lcReading, "a voice stream ended with result 0x%08x", unsigned(result));
    if (beforeReport)
        beforeReport();
    // This one result gets an explanation in words. Others show the number in signed decimal, so
    // 0x80004005 appears as -2147467259, while the log line above has the hexadecimal form.
    if (result == int(SPERR_ENGINE_RESPONSE_INVALID))
        m_msg->ReportUtf8(
            MSG_ERROR,
            "このテキストは一行の長さが長すぎるなどの原因により、Voiceエンジン側で処理ができません。\n"
            "使用されたメモリが解放されていない可能性があるため、一旦、Orvelを終了させてください。");
    else
        m_msg->ReportUtf8(MSG_ERROR,
                          "SAPI 5.1: LastHResult = " + std::to_string(result) + failureCause(result));
    return true;
}
