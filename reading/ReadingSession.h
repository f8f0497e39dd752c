// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reading/VoiceSetup.h"

#include <cstdint>
#include <functional>
#include <memory>

class CIni;
class CMsg;
class CVoice;
class SpFileStream;
class SpProvider;
class SpVoice;

// One reading session: the four category voice objects, the spare one the
// voice settings look at, the WAV file stream, the reading engine over them,
// and the voice and output lists the settings name things by. The window and
// the console reader each hold one.
class ReadingSession {
public:
    // provider: what the voice objects and the file stream are made of;
    // nullptr for the real engines and the sound server.
    ReadingSession(CIni* ini, CMsg* msg, std::shared_ptr<SpProvider> provider = nullptr);
    ~ReadingSession();
    ReadingSession(const ReadingSession&) = delete;
    ReadingSession& operator=(const ReadingSession&) = delete;

    // Creates every object; on a failure reports it, keeps none of them and returns false.
    bool create();
    bool created() const { return m_engine != nullptr; }

    // Category voices by index 0..3; nullptr before a successful create().
    SpVoice* voice(int index) const;
    SpVoice* spareVoice() const { return m_spare.get(); }
    SpFileStream* fileStream() const { return m_stream.get(); }
    CVoice* engine() const { return m_engine.get(); }

    const VoiceLists& lists() const { return m_lists; }
    void setLists(VoiceLists lists) { m_lists = std::move(lists); }
    // Takes the lists from the spare voice's enumerations; throws SpError.
    void fillLists();
    // With no outputs listed (no sound server so far), asks for them again;
    // when a server has come, lists them and gives the category voices their
    // devices again. True when outputs are listed.
    bool refreshOutputs(bool readingInProgress);
    // ApplyVoiceSettings for a category's voice object (1..4; anything else is 1).
    bool applyVoiceSettings(int category, bool readingInProgress);

    // One reading, starting with the category the comment setting reads first;
    // the lines before fromLine are passed over (CVoice::Run).
    bool run(std::uint32_t fromLine = 1);

    // Replaces what a category voice's end-of-stream event does (by default reportEndStream()).
    void setEndStreamHandler(std::function<void()> handler) { m_endStream = std::move(handler); }
    // Reports the engine's last result when it is a failure not reported yet;
    // beforeReport runs just before the message. True when something was
    // reported, and *reported is then the result.
    bool reportEndStream(const std::function<void()>& beforeReport = nullptr, int* reported = nullptr);

private:
    void forgetObjects();

    CIni* m_ini;
    CMsg* m_msg;
    std::shared_ptr<SpProvider> m_provider;
    std::unique_ptr<SpVoice> m_voices[4];
    std::unique_ptr<SpVoice> m_spare;
    std::shared_ptr<SpFileStream> m_stream;
    std::unique_ptr<CVoice> m_engine;
    VoiceLists m_lists;
    std::function<void()> m_endStream;
    // The failure reported last, by the voice and stream it came from.
    const SpVoice* m_reportedVoice = nullptr;
    unsigned m_reportedStream = 0;
};
