// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"
#include "reading/AozoraNotes.h"
#include "reading/Subtitles.h"
#include "speech/core/SpTypes.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CEngineHost;
class CFileIn;
class CIni;
class CMsg;
class SpVoice;
class SpFileStream;

// A failure message's second line when the failure has a cause the user can
// act on (the sound server's), "\n" and its description; empty otherwise.
std::string failureCause(HRESULT hr);

// The reading engine: reads a text line by line through the category voices.
// Runs on the user-interface thread; the buttons reach it through Stop,
// Again, Next, Pause and Resume while it processes pending messages.
class CVoice {
public:
    CVoice(CIni* ini, CMsg* msg, SpVoice* voice1, SpVoice* voice2, SpVoice* voice3, SpVoice* voice4,
           SpFileStream* stream);
    virtual ~CVoice();

    // One whole reading: true when it ended normally or by a stop request.
    // The lines before fromLine (1-based) are passed over as unwanted lines
    // are: counted, and in the progress, but neither announced nor spoken.
    bool Run(std::uint32_t fromLine = 1);
    void Stop();
    void Again();
    void Next();
    void Pause();
    void Resume();
    // The current voice's last result; 0 without a current voice.
    int LastResult();
    // The same, with the voice and the stream number it belongs to.
    int LastResult(const SpVoice** voice, unsigned* stream);

    // waitToEnd: wait until spoken even when a stop is requested.
    bool AnnounceLineNumber(std::uint32_t number, bool waitToEnd);
    bool AnnounceEof(bool waitToEnd);

    void setHost(CEngineHost* host);

    // Category whose voice speaks: set before each reading.
    int VoiceCategory = 1;
    bool running() const { return m_running; }
    // 64-bit, so progress stays right for texts over 4 GiB.
    std::uint64_t bytesConsumed() const { return m_bytesConsumed; }
    // The input reader; nullptr before the first reading.
    const CFileIn* fileIn() const { return m_fileIn.get(); }
    // The last announcement markup, in the system code page.
    const std::string& markup() const { return m_markup; }

private:
    // The steps of a reading, in the order Run takes them.
    void resetForReading();
    bool Prepare();
    bool readLines();
    enum class LineStep { Read, End, Failed };
    LineStep nextLine(bool* haveLine);
    bool speakLine();
    bool endReading(bool result);

    void halt();
    void CancelSpeech();
    void cancelSpeechOf(SpVoice* voice);
    void SelectVoice(int category);
    void SetSpeakFlags(int category);
    bool speakAndWait(SpVoice* voice, bool waitToEnd);
    // 0 once the voice has spoken all it was given, or a stop request ended
    // the wait (unless waitToEnd); else the failed result it reports.
    // Platform failures throw SpError.
    HRESULT waitUntilSpoken(SpVoice* voice, bool waitToEnd);
    void processMessages();
    // Handles messages when the last handling is a few milliseconds old.
    void processMessagesThrottled();
    // Sets m_lineText and m_lineCategory; false when the line is skipped.
    enum class Classified { Speak, Skip, Failed };
    Classified classify();
    // An 8-bit line of a text in its own character set (CFileIn::Encoding).
    void classifyInEncoding(const char* line, std::size_t length);
    void noteTextEncoding();
    bool skipped(int category) const;
    void reportUtf8(const std::string& text);
    std::string lineMessage(const char* suffix);

    QString m_lineText;
    bool m_stopRequested = false;
    bool m_repeatRequested = false;
    int m_lineCategory = 1;
    int m_speakFlags = SVSFlagsAsync | SVSFIsNotXML;
    bool m_xml = false, m_persistXml = false, m_punctuation = false;
    std::string m_markup;
    QString m_markupText;
    SpVoice* m_current = nullptr;
    SpVoice* m_announcing = nullptr;  // the voice of the announcement being waited for
    HRESULT m_announceFailure = S_OK; // why the last announcement failed
    bool m_announcingLine = false;    // m_announcing speaks the current line's number
    bool m_lineDropped = false;       // a Next came during the current line's number
    SpVoice* m_voices[4];
    SpFileStream* m_stream;
    CMsg* m_msg;
    CIni* m_ini;
    std::unique_ptr<CFileIn> m_fileIn;
    bool m_running = false;
    std::uint32_t m_fromLine = 1;
    std::uint64_t m_bytesConsumed = 0;
    // The comment marker of a UTF-16 text, converted once per reading.
    QString m_utf16Marker;
    bool m_utf16MarkerTaken = false;
    // The comment marker in the character set of a text read in another than
    // the system code page, converted once per reading.
    std::string m_textMarker;
    bool m_textMarkerTaken = false;
    // This reading created the WAV file (it was not there before).
    bool m_wavCreated = false;
    AozoraNotes m_aozoraNotes; // the block of an Aozora Bunko file that explains its signs
    SubtitleFiles m_subtitles;
    // The bytes of sound in the file so far.
    std::uint64_t bytesWritten() const;
    bool claimOutputFiles();
    bool startSubtitles();
    std::chrono::steady_clock::time_point m_lastMessages;
    CEngineHost* m_host;
    std::unique_ptr<CEngineHost> m_defaultHost;
};
