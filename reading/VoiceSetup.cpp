// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/VoiceSetup.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "reading/FormatCatalog.h"
#include "settings/Ini.h"
#include "speech/platform/SpVoice.h"

// Turns the texts that name voices and devices in the settings into platform tokens, and brings a
// voice object into line with them. The link between text and token is a position: fill stores the
// descriptions in enumeration order, find gives an index into them, and ApplyVoiceSettings
// enumerates again and takes the token at that index. The lists must therefore be filled before
// settings are applied, and an index holds only while the enumeration keeps its order.
void VoiceLists::fill(SpVoice* voice)
{
    voices.clear();
    outputs.clear();
    SpObjectTokens tokens;
    SP_CHECK(voice->GetVoices(QString(), QString(), &tokens));
    for (int i = 0; i < tokens.Count(); ++i) {
        SpTokenPtr token;
        SP_CHECK(tokens.Item(i, &token));
        QString text;
        SP_CHECK(token->GetDescription(0, &text));
        voices << text;
    }
    SP_CHECK(voice->GetAudioOutputs(QString(), QString(), &tokens));
    for (int i = 0; i < tokens.Count(); ++i) {
        SpTokenPtr token;
        SP_CHECK(tokens.Item(i, &token));
        QString text;
        SP_CHECK(token->GetDescription(0, &text));
        outputs << text;
    }
}

// With duplicate descriptions the first one wins. Callers take -1 as "leave the present choice
// alone", so a name that is no longer listed is not an error.
int VoiceLists::find(const QStringList& list, const QString& text)
{
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ApplyVoiceSettings(int category, SpVoice* voice, CIni* ini, const VoiceLists& lists,
                        bool readingInProgress, CMsg* msg)
{
    // Must come before the CIni accessors, which take every number but 1 to 3 as category 4.
    // Without it, category 0 would get the settings of category 4 instead of 1.
    if (category < 2 || category > 4)
        category = 1;
    try {
        const int v = VoiceLists::find(lists.voices, CodePage::toQString(ini->voiceOf(category)));
        if (v >= 0) {
            SpObjectTokens tokens;
            SP_CHECK(voice->GetVoices(QString(), QString(), &tokens));
            SpTokenPtr wanted, current;
            SP_CHECK(tokens.Item(v, &wanted));
            SP_CHECK(voice->get_Voice(&current));
            // The two tokens come from different calls, so their ids are compared rather than the
            // pointers.
            if (!current || current->Id() != wanted->Id())
                voice->putref_Voice(wanted);
        }
        if (!readingInProgress) {
            const int o = VoiceLists::find(lists.outputs, CodePage::toQString(ini->audioOutOf(category)));
            if (o >= 0) {
                SpObjectTokens tokens;
                SP_CHECK(voice->GetAudioOutputs(QString(), QString(), &tokens));
                SpTokenPtr wanted, current;
                SP_CHECK(tokens.Item(o, &wanted));
                SP_CHECK(voice->get_AudioOutput(&current));
                if (!current || current->Id() != wanted->Id())
                    voice->putref_AudioOutput(wanted);
            }
        }
        // With WAV_OUT on, the format can still change between readings; with it off, it can
        // change even during one.
        if (!(ini->WAV_OUT && readingInProgress)) {
            const int type = FormatCatalog::typeOfLabel(CodePage::toQString(ini->audioFormatOf(category)));
            // Type 0 stands for a label that gives no format to set, so the voice keeps its own.
            if (type != 0 && FormatCatalog::currentType(voice) != type)
                FormatCatalog::setType(voice, type);
        }
        int volume = 0, rate = 0;
        SP_CHECK(voice->get_Volume(&volume));
        if (volume != ini->volumeOf(category))
            voice->put_Volume(ini->volumeOf(category));
        SP_CHECK(voice->get_Rate(&rate));
        if (rate != ini->rateOf(category))
            voice->put_Rate(ini->rateOf(category));
    } catch (const SpError&) {
        // What was set before the failure stays set. Without a msg, the return value is the only
        // sign of it.
        if (msg)
            msg->ReportUtf8(MSG_ERROR, "声の設定が正しく行われませんでした");
        return false;
    }
    return true;
}
