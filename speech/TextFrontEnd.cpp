/*
 * Makes one SpeechPiece with default prosody from the whole text, leaving out the tags when
 * SVSFIsXML is set.
 */
#include "speech/TextFrontEnd.h"

#include "speech/SpTypes.h"

FrontEndResult TextFrontEnd::prepare(const QString& text, int flags)
{
    FrontEndResult result;
    result.sentenceLength = int(text.size());
    QString plain = text;
    if (flags & SVSFIsXML) {
        // Tags are not spoken; what they mean is up to the markup reader.
        plain.clear();
        bool inTag = false;
        for (QChar c : text) {
            // A '>' outside a tag is kept as text; a '<' that is never closed drops the rest.
            if (c == QLatin1Char('<'))
                inTag = true;
            else if (c == QLatin1Char('>') && inTag)
                inTag = false;
            else if (!inTag)
                plain += c;
        }
    }
    SpeechPiece piece;
    piece.text = plain.toStdString();
    result.pieces.push_back(std::move(piece));
    return result;
}
