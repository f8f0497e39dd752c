// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/Engine.h"
#include "speech/core/SpTypes.h"
#include "speech/text/Markup.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// One stretch of text that an engine speaks with one set of prosody.
struct SpeechPiece {
    std::string text;            // UTF-8 plain text for the engine
    std::vector<SpeechRun> runs; // instead of text when some words go as phonemes
    int rateDelta = 0;           // added to the voice object's rate
    int volumePercent = 100;     // percent of the voice object's volume
    int pitch = 0;               // -10..10
    std::int64_t silenceMs = 0;  // silence before the text; tags add up beyond int range
    SpTokenPtr voice;            // nullptr: the voice object's own voice
    bool punctuation = false;    // the engine names punctuation marks
    int sentence = 0;            // index into FrontEndResult::sentences
};

// A sentence as it stands in the text that was given, markup included.
struct SentenceSpan {
    int position = 0;
    int length = 0;
};

struct FrontEndResult {
    std::vector<SpeechPiece> pieces;
    std::vector<SentenceSpan> sentences;
    int sentenceLength = 0; // of the first sentence, in characters of the text as given
};

// What the engines are given for a result, as one line: the pieces in order,
// a blank between them; words given as phonemes as /phonemes/, a silence as
// [N ms]. What `orvel-cli reading` prints.
QString engineTextOf(const FrontEndResult& result);

class LexiconSnapshot;

// Turns what a program asks to speak into what the engines are asked to say:
// markup into prosody, text into what the voice's language reads well.
class TextFrontEnd {
public:
    // `resolver`: how voice tags find voices; without one they keep the voice in force.
    explicit TextFrontEnd(VoiceResolver resolver = VoiceResolver()) : m_resolver(std::move(resolver)) {}

    // `voice` is the voice object's voice; its language picks the reading.
    // `kept` carries the state that SVSFPersistXML keeps from one Speak to the next
    // (nullptr: none); it is updated for the next Speak. Words of `lexicon`
    // (nullptr: none) in the voice's language are said as their entries
    // give them, unless a pron tag says otherwise.
    FrontEndResult prepare(const QString& text, int flags, const SpTokenPtr& voice = nullptr,
                           MarkupState* kept = nullptr, const LexiconSnapshot* lexicon = nullptr);

    void setVoiceResolver(VoiceResolver resolver) { m_resolver = std::move(resolver); }

private:
    VoiceResolver m_resolver;
};
