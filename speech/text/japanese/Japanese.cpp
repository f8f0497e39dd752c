// SPDX-License-Identifier: GPL-3.0-or-later
// The Japanese front end's entry points; what is read how is found by
// README.md of this folder.
#include "speech/text/japanese/Japanese.h"

#include "speech/text/japanese/Mecab.h"
#include "speech/text/japanese/Reader.h"

namespace Japanese {

std::vector<SpokenWord> read(const QString& text, const std::vector<ReadingSpan>& spans,
                             bool punctuationByName, const LexiconSnapshot* lexicon, bool aozora)
{
    return Reader(text, punctuationByName, lexicon, aozora).run(spans);
}

QString readPlain(const QString& text, bool punctuationByName, bool aozora)
{
    const std::vector<SpokenWord> words =
        read(text, {ReadingSpan{0, int(text.size()), ReadingContext::Plain, false}}, punctuationByName,
             nullptr, aozora);
    QString out;
    for (const SpokenWord& w : words) {
        if (!out.isEmpty() && !w.attach)
            out += u' ';
        out += w.text;
    }
    return out;
}

bool analyserAvailable()
{
    return Mecab::available();
}

} // namespace Japanese
