// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/Voice.h"

#include "base/CodePage.h"
#include "base/Logging.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "reading/File.h"
#include "reading/Host.h"
#include "reading/RunChecks.h"
#include "settings/Ini.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "speech/sound/AudioFileType.h"
#include "speech/sound/OutputFile.h"
#include "speech/sound/WavWriter.h"
#include "speech/text/japanese/Aozora.h"
#include "speech/text/japanese/Characters.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What a cue shows of an Aozora Bunko line: the text a reader sees, without
// ruby and editors' notes, a note that stands for a character as that character.
QString aozoraShown(const QString& line)
{
    QString shown = Japanese::Aozora::resolve(line).text;
    shown.remove(QChar(Japanese::kNothing));
    return shown;
}

// The second line of a failed file operation's message: the code and what
// it means, so that a full disk says so whatever the type of file.
std::string reasonOf(HRESULT code)
{
    const std::string description = describeResult(code);
    if (description.empty() || Succeeded(code))
        return {};
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", unsigned(code));
    return "\n" + std::string(number) + ": " + description;
}

// The failures a user can do something about: the sound server to start or wake.
constexpr HRESULT kCausesShown[] = {SPERR_NO_AUDIO_SERVER, SPERR_AUDIO_SERVER_NOT_ANSWERING,
                                    SPERR_AUDIO_SERVER_LOST};

} // namespace

std::string failureCause(HRESULT hr)
{
    for (const HRESULT shown : kCausesShown)
        if (hr == shown)
            return "\n" + describeResult(hr);
    return {};
}

void CEventLoopHost::processPendingMessages()
{
    QCoreApplication::processEvents();
}

CVoice::CVoice(CIni* ini, CMsg* msg, SpVoice* voice1, SpVoice* voice2, SpVoice* voice3, SpVoice* voice4,
               SpFileStream* stream)
    : m_voices{voice1, voice2, voice3, voice4}, m_stream(stream), m_msg(msg), m_ini(ini),
      m_defaultHost(std::make_unique<CEventLoopHost>())
{
    m_host = m_defaultHost.get();
}

CVoice::~CVoice() = default;

void CVoice::setHost(CEngineHost* host)
{
    m_host = host ? host : m_defaultHost.get();
}

void CVoice::processMessages()
{
    m_host->processPendingMessages();
}

void CVoice::reportUtf8(const std::string& text)
{
    if (m_msg)
        m_msg->ReportUtf8(MSG_ERROR, text);
}

// "path の N 行目…" with the path as it was opened.
std::string CVoice::lineMessage(const char* suffix)
{
    const std::uint32_t n = m_fileIn ? m_fileIn->LineCount : 0;
    return CodePage::toUtf8(m_ini->IN_TEXT) + "の" + std::to_string(n) + suffix;
}

void CVoice::SelectVoice(int category)
{
    m_current = category == 2 ? m_voices[1] : m_voices[0];
}

void CVoice::SetSpeakFlags(int category)
{
    m_xml = category == 2 ? m_ini->XML2 : m_ini->XML1;
    m_persistXml = category == 2 ? m_ini->PRESIST_XML2 : m_ini->PRESIST_XML1;
    m_punctuation = category == 2 ? m_ini->PUNC_CHAR2 : m_ini->PUNC_CHAR1;
    int flags = SVSFlagsAsync;
    if (m_xml)
        flags |= SVSFIsXML | (m_persistXml ? SVSFPersistXML : 0);
    else
        flags |= SVSFIsNotXML;
    if (m_punctuation)
        flags |= SVSFNLPSpeakPunc;
    if (m_ini->AOZORA)
        flags |= SVSFAozora;
    m_speakFlags = flags;
}

void CVoice::CancelSpeech()
{
    cancelSpeechOf(m_current);
}

void CVoice::cancelSpeechOf(SpVoice* voice)
{
    if (!voice)
        return;
    try {
        SpVoiceStatus status;
        SP_CHECK(voice->get_Status(&status));
        if (status.RunningState == SRSEIsSpeaking && status.InputSentenceLength == 0)
            return; // speaking, but no sentence under way
        SP_CHECK(voice->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr));
        // A purged voice never stays paused.
        voice->Resume();
    } catch (const SpError& e) {
        qCInfo(lcReading, "the purge failed with result 0x%08x", unsigned(e.code()));
        reportUtf8("PurgeBeforeSpeakでエラーが発生しました");
    }
}

void CVoice::Stop()
{
    qCInfo(lcReading, "stop requested");
    halt();
}

void CVoice::halt()
{
    if (m_current)
        CancelSpeech();
    // A stop silences an announcement too: its markup may hold minutes of silence.
    if (m_announcing && m_announcing != m_current)
        cancelSpeechOf(m_announcing);
    m_stopRequested = true;
}

void CVoice::Again()
{
    if (!m_current)
        return;
    qCInfo(lcReading, "repeat of the line requested");
    m_repeatRequested = true;
    CancelSpeech();
    // A line's number and the line are one: the repeat starts over from the number at once.
    if (m_announcingLine)
        cancelSpeechOf(m_announcing);
}

void CVoice::Next()
{
    qCInfo(lcReading, "next line requested");
    if (m_current)
        CancelSpeech();
    // During its number, the line goes with the number: a Next that only cut
    // the number short would leave the click seemingly lost.
    if (m_announcingLine) {
        m_lineDropped = true;
        cancelSpeechOf(m_announcing);
    }
}

void CVoice::Pause()
{
    qCInfo(lcReading, "pause requested");
    if (m_current)
        m_current->Pause();
}

void CVoice::Resume()
{
    qCInfo(lcReading, "resume requested");
    if (m_current)
        m_current->Resume();
}

int CVoice::LastResult()
{
    return LastResult(nullptr, nullptr);
}

int CVoice::LastResult(const SpVoice** voice, unsigned* stream)
{
    if (voice)
        *voice = m_current;
    if (stream)
        *stream = 0;
    if (!m_current)
        return 0;
    SpVoiceStatus status;
    SP_CHECK(m_current->get_Status(&status));
    // A failure belongs to the stream the voice took last: a new Speak clears it.
    if (stream)
        *stream = status.CurrentStreamNumber;
    return status.LastHResult;
}

// Every file the reading writes is opened before any is changed: one that
// cannot be written leaves all the others as they were.
bool CVoice::claimOutputFiles()
{
    std::string refused;
    HRESULT refusal = S_OK;
    if (m_ini->SUBTITLES && !m_subtitles.reserve(m_ini->OUT_WAV, m_ini->SUBTITLES, &refused, &refusal)) {
        reportUtf8("字幕ファイルが開けません\n" + outputRefusalText(refused, refusal));
        return false;
    }
    // The lock comes before the truncation so a file another program holds stays whole.
    OutputFile audio = openOutputFile(m_ini->OUT_WAV);
    bool locked = false;
    bool ok = audio.opened();
    if (ok && ::flock(audio.fd, LOCK_EX | LOCK_NB) != 0) {
        locked = errno == EWOULDBLOCK;
        ok = false;
    }
    ok = ok && ::ftruncate(audio.fd, 0) == 0;
    const bool created = audio.created;
    if (!ok) {
        discardOutputFile(m_ini->OUT_WAV, &audio);
        m_subtitles.close(false, 0);
        const bool refusedType =
            audio.result == OutputFile::Result::Folder || audio.result == OutputFile::Result::NotRegular;
        reportUtf8(std::string(locked ? "［排他制御］他のプログラムが使用中のため\n" : "") +
                   "Wavファイルが開けません" +
                   (refusedType ? "\n" + outputRefusalText(m_ini->OUT_WAV, audio.code()) : std::string()));
        return false;
    }
    ::close(audio.fd);
    m_wavCreated = created;
    return true;
}

bool CVoice::Prepare()
{
    if (m_fileIn)
        m_fileIn->Close();
    else {
        m_fileIn = std::make_unique<CFileIn>(m_ini, m_msg);
        // A pipe that keeps the reader waiting must not keep a stop waiting.
        m_fileIn->setStopCheck([this] {
            processMessages();
            return m_stopRequested;
        });
    }
    if (!m_fileIn->Open(m_ini->IN_TEXT))
        return false;
    if (!m_ini->WAV_OUT)
        return true;

    if (!claimOutputFiles())
        return false;
    const bool created = m_wavCreated;

    try {
        SP_CHECK(m_stream->Close());
        SpVoice* source = m_ini->COMMENT && m_ini->COMMENT_TYPE == 2 ? m_voices[1] : m_voices[0];
        SpStreamPtr output;
        SP_CHECK(source->get_AudioOutputStream(&output));
        SpAudioFormatPtr format;
        SP_CHECK(output->get_Format(&format));
        int type = 0;
        SP_CHECK(format->get_Type(&type));
        SpAudioFormatPtr own;
        SP_CHECK(m_stream->get_Format(&own));
        own->put_Type(type);
        m_stream->setQuality(m_ini->OUT_QUALITY);
        SP_CHECK(m_stream->Open(CodePage::toQString(m_ini->OUT_WAV), SSFMCreateForWrite, false));
    } catch (const SpError& e) {
        qCInfo(lcReading, "the file stream could not be opened: result 0x%08x", unsigned(e.code()));
        // A file this reading created and could not write (a full disk) is not left behind.
        if (created)
            ::unlink(m_ini->OUT_WAV.c_str());
        m_wavCreated = false;
        m_subtitles.close(false, 0);
        reportUtf8("FileStreamオブジェクトがオープンできません" + reasonOf(e.code()));
        return false;
    }
    if (m_ini->SUBTITLES && !startSubtitles())
        return false;
    try {
        const SpStreamPtr shared = m_stream->shared_from_this();
        for (SpVoice* voice : m_voices)
            SP_CHECK(voice->putref_AudioOutputStream(shared));
    } catch (const SpError&) {
        reportUtf8("Wavファイルに切り替えられませんでした");
        return false;
    }
    return true;
}

std::uint64_t CVoice::bytesWritten() const
{
    return m_stream->lastWritten().dataBytes;
}

bool CVoice::startSubtitles()
{
    const int type = m_stream->openFormatType();
    const std::uint64_t bytesPerSecond = std::uint64_t(SpAudioFormat::samplesPerSec(type)) *
                                         SpAudioFormat::channels(type) * SpAudioFormat::bitsPerSample(type) /
                                         8;
    if (m_subtitles.start(bytesPerSecond))
        return true;
    reportUtf8("字幕ファイルが開けません" + reasonOf(fileResultForErrno(errno)));
    return false;
}

bool CVoice::skipped(int category) const
{
    return m_ini->COMMENT &&
           ((m_ini->COMMENT_TYPE == 1 && category == 2) || (m_ini->COMMENT_TYPE == 2 && category == 1));
}

void CVoice::classifyInEncoding(const char* line, std::size_t length)
{
    const std::string& encoding = m_fileIn->Encoding;
    if (!m_textMarkerTaken) {
        m_textMarkerTaken = true;
        m_textMarker = CodePage::fromSystemTo(encoding, m_ini->commentMarker());
    }
    if (m_ini->COMMENT && !m_textMarker.empty() && length >= m_textMarker.size() &&
        std::memcmp(line, m_textMarker.data(), m_textMarker.size()) == 0) {
        m_lineCategory = 2;
        line += m_textMarker.size();
        length -= m_textMarker.size();
    }
    if (!skipped(m_lineCategory))
        m_lineText = CodePage::toQStringFrom(encoding, std::string(line, length));
}

CVoice::Classified CVoice::classify()
{
    m_lineCategory = 1;
    const char* line = m_fileIn->LineStart;
    std::size_t length = m_fileIn->LineLength;
    if (!m_fileIn->Utf16 && !m_fileIn->Encoding.empty()) {
        classifyInEncoding(line, length);
    } else if (!m_fileIn->Utf16) {
        const std::size_t markerLength = std::size_t(m_ini->IN_CMNT_LEN);
        if (m_ini->COMMENT && markerLength > 0 && length >= markerLength &&
            std::memcmp(line, m_ini->IN_CMNT, markerLength) == 0) {
            m_lineCategory = 2;
            line += markerLength;
            length -= markerLength;
        }
        // A line that is passed over is never converted.
        if (!skipped(m_lineCategory))
            m_lineText = CodePage::toQString(std::string(line, length));
    } else {
        m_lineText = QString::fromUtf16(reinterpret_cast<const char16_t*>(line), qsizetype(length / 2));
        if (!m_utf16MarkerTaken) {
            m_utf16MarkerTaken = true;
            if (m_ini->COMMENT)
                m_utf16Marker = CodePage::toQString(m_ini->commentMarker());
        }
        if (m_ini->COMMENT && !m_utf16Marker.isEmpty() && m_lineText.startsWith(m_utf16Marker)) {
            m_lineCategory = 2;
            m_lineText.remove(0, m_utf16Marker.size());
        }
    }
    if (!m_ini->COMMENT)
        return Classified::Speak;
    if (skipped(m_lineCategory)) {
        m_host->readingStateChanged(RunState::Searching);
        return Classified::Skip;
    }
    m_host->readingStateChanged(m_ini->WAV_OUT ? RunState::Writing : RunState::Speaking);
    processMessages();
    if (m_lineCategory != VoiceCategory) {
        SelectVoice(m_lineCategory);
        VoiceCategory = m_lineCategory;
    }
    return Classified::Speak;
}

bool CVoice::Run(std::uint32_t fromLine)
{
    resetForReading();
    m_fromLine = fromLine;
    qCInfo(lcReading, "reading %s from line %u", CodePage::toUtf8(m_ini->IN_TEXT).c_str(), fromLine);
    bool result = Prepare() && readLines();
    if (result && !m_stopRequested && m_ini->EOFMSG && !AnnounceEof(false)) {
        qCInfo(lcReading, "the end-of-file notice failed");
        reportUtf8("EOFメッセージがSpeakできませんでした" + failureCause(m_announceFailure));
        result = false;
    }
    result = endReading(result);
    qCInfo(lcReading, "reading ended %s at line %u%s", result ? "normally" : "with a failure",
           m_fileIn ? m_fileIn->LineCount : 0u, m_stopRequested ? " (stop requested)" : "");
    return result;
}

void CVoice::resetForReading()
{
    if (m_current)
        CancelSpeech();
    m_stopRequested = false;
    m_repeatRequested = false;
    m_bytesConsumed = 0;
    m_utf16Marker.clear();
    m_utf16MarkerTaken = false;
    m_textMarker.clear();
    m_textMarkerTaken = false;
    m_wavCreated = false;
    m_aozoraNotes.reset();
}

void CVoice::processMessagesThrottled()
{
    // Lines passed over come by the million; the window needs its messages
    // handled every few milliseconds, not after every one of them.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastMessages >= std::chrono::milliseconds(2)) {
        m_lastMessages = now;
        processMessages();
    }
}

// True when the reading ended at the end of the text or by a stop request.
bool CVoice::readLines()
{
    SelectVoice(VoiceCategory);
    m_running = true;
    bool haveLine = false;
    bool passingOver = false;
    for (;;) {
        processMessagesThrottled();
        if (m_stopRequested)
            return true;
        const LineStep step = nextLine(&haveLine);
        if (step != LineStep::Read)
            return step == LineStep::End;
        m_host->repaintProgress();
        if (m_fileIn->LineCount < m_fromLine) {
            if (!passingOver)
                m_host->readingStateChanged(RunState::Searching);
            passingOver = true;
            continue;
        }
        // Without comment lines nothing else would end the searching state.
        if (passingOver)
            m_host->readingStateChanged(m_ini->WAV_OUT ? RunState::Writing : RunState::Speaking);
        passingOver = false;
        if (classify() == Classified::Skip)
            continue;
        if (m_ini->AOZORA && m_aozoraNotes.passOver(m_lineText, m_fileIn->LineCount)) {
            if (!passingOver)
                m_host->readingStateChanged(RunState::Searching);
            passingOver = true;
            continue;
        }
        if (!speakLine())
            return false;
        if (m_stopRequested)
            return true;
    }
}

// The next line, or the same one again when a repeat was asked for.
CVoice::LineStep CVoice::nextLine(bool* haveLine)
{
    if (m_repeatRequested && *haveLine) {
        m_repeatRequested = false;
        return LineStep::Read;
    }
    m_repeatRequested = false;
    const bool first = m_fileIn->LineCount == 0;
    if (!m_fileIn->ReadLine())
        return LineStep::Failed;
    if (first)
        noteTextEncoding();
    if (m_fileIn->AtEnd)
        return LineStep::End;
    *haveLine = true;
    const std::uint32_t limit = std::uint32_t(m_ini->MAX_IN_SIZE) * 1024u;
    if (std::uint64_t(m_fileIn->LineLength) > limit) {
        qCInfo(lcReading, "line %u is longer than %d KB", m_fileIn->LineCount, m_ini->MAX_IN_SIZE);
        reportUtf8(lineMessage("行目で") + std::to_string(m_ini->MAX_IN_SIZE) +
                   "Kバイトを超える行が見つかったため処理を中止します");
        return LineStep::Failed;
    }
    // A last line without a line end counts a CR LF, which also makes up for a byte order mark.
    const std::size_t lineEnd = m_fileIn->LineEndLength ? m_fileIn->LineEndLength : m_fileIn->Utf16 ? 4 : 2;
    m_bytesConsumed += m_fileIn->LineLength + lineEnd;
    return LineStep::Read;
}

void CVoice::noteTextEncoding()
{
    const std::string& encoding = m_fileIn->Encoding;
    if (encoding.empty())
        return;
    qCInfo(lcReading, "the text is read as %s", encoding.c_str());
    m_host->textEncodingChosen(textEncodingMessage(m_ini->IN_TEXT, encoding));
}

// Announces the line number when asked to and speaks the classified line.
bool CVoice::speakLine()
{
    m_lineDropped = false;
    // The line's number belongs to its cue.
    if (m_subtitles.isOpen()) {
        m_subtitles.begin(bytesWritten(), m_ini->AOZORA ? aozoraShown(m_lineText) : m_lineText);
        m_subtitles.settled(m_stream->bytesInFile());
    }
    m_announcingLine = true;
    const bool announced = !m_ini->LINENO || AnnounceLineNumber(m_fileIn->LineCount, false);
    m_announcingLine = false;
    if (!announced) {
        qCInfo(lcReading, "line %u: the line number could not be spoken", m_fileIn->LineCount);
        reportUtf8(lineMessage("行目の行番号がSpeakできませんでした") + failureCause(m_announceFailure));
        m_lineText.clear();
        return false;
    }
    // A stop, next or again during the announcement leaves the line unspoken:
    // the reading ends, goes on to the next line or starts this one over.
    if (m_stopRequested || m_lineDropped || m_repeatRequested) {
        m_lineText.clear();
        return true;
    }
    if (!m_lineText.isEmpty()) {
        SetSpeakFlags(m_lineCategory);
        SelectVoice(m_lineCategory);
        HRESULT failure = S_OK;
        try {
            SP_CHECK(m_current->Speak(m_lineText, m_speakFlags, nullptr));
            failure = waitUntilSpoken(m_current, false);
            if (failure != S_OK)
                halt();
        } catch (const SpError& e) {
            failure = e.code();
        }
        if (failure != S_OK) {
            qCInfo(lcReading, "line %u: Speak failed with result 0x%08x", m_fileIn->LineCount,
                   unsigned(failure));
            reportUtf8(lineMessage("行目でSpeakメソッドにエラーが発生しました") + failureCause(failure));
            m_lineText.clear();
            return false;
        }
    }
    m_subtitles.end(bytesWritten());
    m_lineText.clear();
    return true;
}

bool CVoice::endReading(bool result)
{
    m_running = false;
    m_lineText.clear();
    m_utf16Marker.clear();
    m_textMarker.clear();
    const bool notText = m_fileIn && m_fileIn->NotText;
    if (m_fileIn)
        m_fileIn->Close();
    try {
        SP_CHECK(m_stream->Close());
    } catch (const SpError& e) {
        qCInfo(lcReading, "the file stream could not be closed: result 0x%08x", unsigned(e.code()));
        reportUtf8("FileStreamオブジェクトがクローズできませんでした" + reasonOf(e.code()));
        result = false;
    }
    // A file that is no text leaves no empty WAV file behind it. A compressed
    // file cut by a failure may not play at all, so one this reading made goes.
    const auto type = audioFileTypeOf(m_ini->OUT_WAV);
    const bool removed = m_wavCreated && (notText || (!result && type && isCompressed(*type)));
    if (removed)
        ::unlink(m_ini->OUT_WAV.c_str());
    if (m_subtitles.isOpen()) {
        // What a line stopped midway left in the file belongs to its cue.
        m_subtitles.end(bytesWritten());
        int error = 0;
        if (!m_subtitles.close(!removed, m_stream->bytesInFile(), &error) && result) {
            reportUtf8("字幕ファイルが書き出せません" + reasonOf(fileResultForErrno(error)));
            result = false;
        }
    }
    return result;
}

HRESULT CVoice::waitUntilSpoken(SpVoice* voice, bool waitToEnd)
{
    while (waitToEnd || !m_stopRequested) {
        bool done = false;
        SP_CHECK(voice->WaitUntilDone(10, &done));
        // A line that failed quickly is done too: its result still counts.
        SpVoiceStatus status;
        SP_CHECK(voice->get_Status(&status));
        if (status.LastHResult != S_OK)
            return status.LastHResult;
        if (done)
            break;
        // The encoder catches up while the voice speaks: its cues follow.
        if (m_subtitles.isOpen())
            m_subtitles.settled(m_stream->bytesInFile());
        processMessages();
    }
    return S_OK;
}

bool CVoice::speakAndWait(SpVoice* voice, bool waitToEnd)
{
    m_markupText = CodePage::toQString(m_markup);
    m_announcing = voice;
    m_announceFailure = S_OK;
    m_host->announcing(m_markup);
    try {
        SP_CHECK(voice->Speak(m_markupText, SVSFlagsAsync | SVSFIsXML, nullptr));
        m_announceFailure = waitUntilSpoken(voice, waitToEnd);
        m_announcing = nullptr;
        if (m_announceFailure != S_OK)
            qCInfo(lcReading, "an announcement failed with result 0x%08x", unsigned(m_announceFailure));
        return m_announceFailure == S_OK;
    } catch (const SpError& e) {
        m_announcing = nullptr;
        m_announceFailure = e.code();
        qCInfo(lcReading, "an announcement failed with result 0x%08x", unsigned(e.code()));
        return false;
    }
}

bool CVoice::AnnounceLineNumber(std::uint32_t number, bool waitToEnd)
{
    m_markup = "<pitch absmiddle=\"" + std::to_string(m_ini->LINENO_PITCH) + "\">" + m_ini->LINENO_PRE +
               "<context ID = \"number_cardinal\">" + std::to_string(number) + "</context>" +
               m_ini->LINENO_SUF + "<silence msec=\"" + std::to_string(m_ini->LINENO_SLNCE) + "\"/></pitch>";
    return speakAndWait(m_voices[2], waitToEnd);
}

bool CVoice::AnnounceEof(bool waitToEnd)
{
    m_markup =
        "<pitch absmiddle=\"" + std::to_string(m_ini->EOF_PITCH) + "\">" + m_ini->EOF_MESSAGE + "</pitch>";
    return speakAndWait(m_voices[3], waitToEnd);
}
