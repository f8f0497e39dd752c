// SPDX-License-Identifier: GPL-3.0-or-later
// The preview: the dialog's unsaved values are lent to the real announcements
// and to the category's voice object, then everything is put back.
#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/FormatCatalog.h"
#include "reading/ReadingSession.h"
#include "reading/RunChecks.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

// What a voice object is given back after a preview.
struct VoiceState {
    SpTokenPtr voice;
    SpTokenPtr output;
    // Set when the object was still writing into the WAV file stream.
    SpStreamPtr fileStream;
    int type = 0;
    int volume = 0;
    int rate = 0;
};

// The cast yields null both when there is no stream and when the stream is of another kind, so
// either case answers false.
bool writesIntoFile(SpVoice* voice)
{
    SpStreamPtr stream;
    SP_CHECK(voice->get_AudioOutputStream(&stream));
    return std::dynamic_pointer_cast<SpFileStream>(stream) != nullptr;
}

// Records what applyChoices can change, so it has to run before it; restoreState consumes the
// result. fileStream stays null unless the object was writing into a file.
VoiceState saveState(SpVoice* voice)
{
    VoiceState s;
    SP_CHECK(voice->get_Voice(&s.voice));
    SP_CHECK(voice->get_AudioOutput(&s.output));
    if (writesIntoFile(voice))
        SP_CHECK(voice->get_AudioOutputStream(&s.fileStream));
    s.type = FormatCatalog::currentType(voice);
    SP_CHECK(voice->get_Volume(&s.volume));
    SP_CHECK(voice->get_Rate(&s.rate));
    return s;
}

// Compares by Id, so two token objects that name the same voice or device count as equal. A null
// on either side counts as different, which makes applyChoices set the wanted token when the
// object has none.
bool sameToken(const SpTokenPtr& a, const SpTokenPtr& b)
{
    return a && b && a->Id() == b->Id();
}

// The combo box rows are used directly as positions in the object's own unfiltered voice and
// output lists, so the dialog's lists must keep that order. Voice and output are replaced only
// when they differ from what the object already uses.
void applyChoices(SpVoice* voice, int voiceIndex, int outputIndex, int type, int volume, int rate)
{
    SpObjectTokens tokens;
    SpTokenPtr wanted, current;
    SP_CHECK(voice->GetVoices(QString(), QString(), &tokens));
    // A combo box without a selection gives -1, which becomes item 0 here; row 2 stays item 2.
    SP_CHECK(tokens.Item(std::max(0, voiceIndex), &wanted));
    SP_CHECK(voice->get_Voice(&current));
    if (!sameToken(wanted, current))
        voice->putref_Voice(wanted);

    SP_CHECK(voice->GetAudioOutputs(QString(), QString(), &tokens));
    SP_CHECK(tokens.Item(std::max(0, outputIndex), &wanted));
    SP_CHECK(voice->get_AudioOutput(&current));
    // A voice object writing into a stream is given the chosen device as it is.
    if (writesIntoFile(voice) || !sameToken(wanted, current))
        voice->putref_AudioOutput(wanted);

    // Read after the output has been set, so the comparison is with the type the object has now
    // and not the one it had on the previous device.
    if (FormatCatalog::currentType(voice) != type)
        FormatCatalog::setType(voice, type);
    voice->put_Volume(volume);
    voice->put_Rate(rate);
}

// The counterpart of saveState. A voice or output that was null when saved is left alone, as there
// is nothing to hand back.
void restoreState(SpVoice* voice, const VoiceState& s)
{
    SpTokenPtr current;
    SP_CHECK(voice->get_Voice(&current));
    if (s.voice && !sameToken(current, s.voice))
        voice->putref_Voice(s.voice);
    SP_CHECK(voice->get_AudioOutput(&current));
    if (s.output && !sameToken(current, s.output))
        voice->putref_AudioOutput(s.output);
    // The file stream goes back too, so the object is left exactly as found.
    if (s.fileStream)
        voice->putref_AudioOutputStream(s.fileStream);
    FormatCatalog::setType(voice, s.type);
    voice->put_Volume(s.volume);
    voice->put_Rate(s.rate);
}

} // namespace

// Serves both preview buttons and tells them apart by Category; other categories do nothing. The
// button stays disabled while the preview speaks, so it cannot be started a second time from
// within itself.
void TVoiceForm::Button3Click()
{
    const int n = Category;
    if (n != 3 && n != 4)
        return;
    QPushButton* button = n == 3 ? Button3 : Button4;
    button->setEnabled(false);
    m_previewing = true;
    const bool spoke = runPreview(n);
    (void)spoke;
    m_previewing = false;
    button->setEnabled(true);
    // OK or Cancel pressed meanwhile is carried out now that all is back.
    const Pending pending = m_pending;
    // Cleared before the request is carried out, so that it cannot be repeated by a later preview.
    m_pending = Pending::None;
    if (pending == Pending::Ok)
        Button1Click();
    else if (pending == Pending::Cancel)
        reject();
}

// Lends the fields to the settings, speaks through the voice object, then undoes both. Returns
// false when the silence field is rejected or a speech call fails.
bool TVoiceForm::runPreview(int n)
{
    CIni* ini = m_context.ini;
    const int savedSilence = ini->LINENO_SLNCE, savedPitch = ini->LINENO_PITCH,
              savedEofPitch = ini->EOF_PITCH;
    const std::string savedPre = ini->LINENO_PRE, savedSuf = ini->LINENO_SUF, savedMessage = ini->EOF_MESSAGE;
    if (n == 3) {
        int silence = 0;
        // Nothing has been lent at this point, so leaving early needs no restoring.
        if (!ReadSilenceField(&silence))
            return false;
        ini->LINENO_SLNCE = silence;
        ini->LINENO_PRE = trimField(CodePage::fromQString(Edit7->text()));
        ini->LINENO_SUF = trimField(CodePage::fromQString(Edit8->text()));
        ini->LINENO_PITCH = TrackBar3->value();
    } else {
        ini->EOF_MESSAGE = trimField(CodePage::fromQString(Edit11->text()));
        ini->EOF_PITCH = TrackBar4->value();
    }

    // Voices are counted from 0 and categories from 1: category 3 uses voice 2, category 4 uses
    // voice 3.
    SpVoice* voice = m_context.session->voice(n - 1);
    bool failed = false;
    // Stays false when saveState throws. The state would then still hold its initial zeros, and
    // restoring it would set volume, rate and type to 0.
    bool saved = false;
    VoiceState state;
    try {
        state = saveState(voice);
        saved = true;
        const int type = ComboBox3->currentIndex() >= 0 ? ComboBox3->currentData().toInt()
                                                        : FormatCatalog::entries().front().type;
        applyChoices(voice, ComboBox1->currentIndex(), ComboBox2->currentIndex(), type, TrackBar1->value(),
                     TrackBar2->value());
        if (n == 3)
            m_context.session->engine()->AnnounceLineNumber(1234, true);
        else
            m_context.session->engine()->AnnounceEof(true);
    } catch (const SpError&) {
        failed = true;
    }
    if (saved) {
        // Restoring can fail as well; catching it here lets the settings below still be put back.
        try {
            restoreState(voice, state);
        } catch (const SpError&) {
            failed = true;
        }
    }

    // All six values go back whichever page was previewed; those that were not lent are simply
    // rewritten with their own value.
    ini->LINENO_SLNCE = savedSilence;
    ini->LINENO_PRE = savedPre;
    ini->LINENO_SUF = savedSuf;
    ini->LINENO_PITCH = savedPitch;
    ini->EOF_MESSAGE = savedMessage;
    ini->EOF_PITCH = savedEofPitch;
    if (failed)
        m_context.msg->ReportUtf8(MSG_ERROR, "試聴でエラーが発生しました");
    return !failed;
}
