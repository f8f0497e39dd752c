// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Voice objects as the speech tests make them and look at them: a voice by
// its token id, a wait for the queue to be spoken, what a voice object speaks
// with and where to.
#include "speech/platform/SpVoice.h"
#include "speech/platform/VoiceCatalog.h"

#include <gtest/gtest.h>

#include <memory>

inline SpTokenPtr voiceById(SpVoice* voice, const QString& id)
{
    SpObjectTokens tokens;
    EXPECT_EQ(voice->GetVoices("", "", &tokens), S_OK);
    for (const SpTokenPtr& t : tokens.items())
        if (t->Id() == id)
            return t;
    ADD_FAILURE() << "no voice " << id.toStdString();
    return nullptr;
}

// An installed voice by its token id; nullptr when there is none.
inline SpTokenPtr voiceById(const QString& id)
{
    for (const SpTokenPtr& t : VoiceCatalog::voices())
        if (t->Id() == id)
            return t;
    return nullptr;
}

// The description of the voice a voice object speaks with.
inline QString voiceDescription(SpVoice* voice)
{
    SpTokenPtr token;
    voice->get_Voice(&token);
    QString text;
    if (token)
        token->GetDescription(0, &text);
    return text;
}

// The id of the audio output a voice object plays to; empty when it has none.
inline QString outputId(SpVoice* voice)
{
    SpTokenPtr token;
    voice->get_AudioOutput(&token);
    return token ? token->Id() : QString();
}

inline std::unique_ptr<SpVoice> makeVoice(const QString& id = QStringLiteral("espeak-ng/en-us"),
                                          std::shared_ptr<SpProvider> provider = nullptr)
{
    std::unique_ptr<SpVoice> voice;
    EXPECT_EQ(SpVoice::create(&voice, std::move(provider)), S_OK);
    if (voice)
        voice->putref_Voice(voiceById(voice.get(), id));
    return voice;
}

// Polls as the reading loop does; false when the queue is still speaking after ms.
inline bool waitDone(SpVoice* voice, int ms = 20000)
{
    bool done = false;
    for (int waited = 0; waited < ms && !done; waited += 10)
        voice->WaitUntilDone(10, &done);
    return done;
}
