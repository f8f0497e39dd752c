#pragma once

#include <QString>

#include <string>
#include <vector>

// One stretch of text that an engine speaks with one set of prosody.
struct SpeechPiece {
    std::string text;       // UTF-8 plain text for the engine
    int rateDelta = 0;      // added to the voice object's rate
    int volumePercent = 100; // percent of the voice object's volume
    int pitch = 0;          // -10..10
    int silenceMs = 0;      // silence before the text
};

struct FrontEndResult {
    std::vector<SpeechPiece> pieces;
    int sentenceLength = 0; // in characters of the text as given
};

// Turns what a program asks to speak into what the engines are asked to say.
class TextFrontEnd {
public:
    FrontEndResult prepare(const QString& text, int flags);
};
