// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <QString>

#include <functional>
#include <vector>

// How a stretch of text is to be read (the context tag's ids).
enum class ReadingContext {
    Plain,
    Cardinal,
    Digit,
    Fraction,
    Decimal,
    DateMdy,
    DateDmy,
    DateYmd,
    DateYm,
    DateMy,
    DateDm,
    DateMd,
    DateYear,
    Time,
    Phone,
    Currency,
    Url,
    Email,
    Address,
};
ReadingContext readingContextFromId(const QString& id);

// What the tags in force say about the text at one point.
struct MarkupState {
    int volume = 100; // percent of the voice object's volume
    int rate = 0;     // added to the voice object's rate
    int pitch = 0;
    SpTokenPtr voice; // nullptr: the voice object's own voice
    bool emphasis = false;
    bool spell = false;
    ReadingContext context = ReadingContext::Plain;
    int partOfSpeech = 0;

    bool operator==(const MarkupState&) const = default;
};

// A piece of the text as the markup leaves it.
struct MarkupSegment {
    enum Kind { Text, Silence, Pronunciation };
    Kind kind = Text;
    QString text;            // Text: what is read; Pronunciation: the symbols
    QString enclosed;        // Pronunciation: the text it stands for
    std::vector<int> source; // Text: where each character of text stands in the input
    int sourcePos = 0;       // the input this segment came from
    int sourceEnd = 0;
    int silenceMs = 0;
    int state = 0; // index into MarkupDocument::states
};

struct MarkupDocument {
    std::vector<MarkupState> states;
    std::vector<MarkupSegment> segments;
    // The state with only the lasting changes of empty tags: what a
    // following Speak starts from when the state is kept.
    MarkupState lasting;
};

// Picks the voice for a voice tag's required and optional attributes;
// nullptr keeps the voice in force. The platform gives one over its installed
// voices; without one, voice tags keep the voice in force.
using VoiceResolver = std::function<SpTokenPtr(const QString& required, const QString& optional)>;

// Reads TTS markup. Never fails: what is not a tag is text, unknown tags are
// skipped, and the work is linear in the length of the text.
MarkupDocument parseMarkup(const QString& text, const MarkupState& start,
                           const VoiceResolver& resolveVoice = VoiceResolver());
// The text as it stands, with no markup.
MarkupDocument literalDocument(const QString& text, const MarkupState& start);

// One word for the engine and the characters of a block it stands for.
struct SpokenWord {
    QString text;
    int begin = 0; // [begin, end) in the block that was read
    int end = 0;
    bool attach = false;      // joined to the word before without a blank
    bool sentenceEnd = false; // a sentence ends after this word
    bool phonemes = false;    // text holds US English phoneme symbols, not words
};

// A stretch of a block read one way.
struct ReadingSpan {
    int begin = 0;
    int end = 0;
    ReadingContext context = ReadingContext::Plain;
    bool spell = false;
    int partOfSpeech = 0; // of a partofsp tag around it: picks among lexicon entries
};
