#pragma once

// Voice objects as the speech tests make them: a voice by its token id, and
// a wait for the queue to be spoken.
#include "speech/platform/SpVoice.h"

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
