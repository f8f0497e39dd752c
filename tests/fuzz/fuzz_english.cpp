// SPDX-License-Identifier: GPL-3.0-or-later
// English front end, through the whole text front end with an English voice:
// any text in any reading context gives pieces and sentences that stay in range.
#include "FuzzSupport.h"

#include "speech/dictionary/CmuDictionary.h"
#include "speech/text/TextFrontEnd.h"
#include "speech/text/japanese/EnglishKatakana.h"
#include "tests/support/TestVoices.h"

#include <QString>

#include <cstdint>

namespace {

const char* const kContexts[] = {
    "",
    "number_cardinal",
    "number_digit",
    "number_fraction",
    "number_decimal",
    "date_mdy",
    "date_dmy",
    "date_ymd",
    "date_ym",
    "date_my",
    "date_dm",
    "date_md",
    "date_year",
    "time",
    "phone_number",
    "currency",
    "web_url",
    "e-mail_address",
    "address",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As the speech platform does when it lists its voices.
    EnglishKatakana::useDictionary(cmuDictionary());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const SpTokenPtr voice = TestVoices::byId(QStringLiteral("espeak-ng/en-us"));
    if (size < 1)
        return 0;
    const char* context = kContexts[data[0] % std::size(kContexts)];
    const bool spell = data[0] & 0x40;
    const int flags = SVSFIsXML | ((data[0] & 0x80) ? SVSFNLPSpeakPunc : 0);
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The body is wrapped as markup, so tags in it take part too.
    QString text = body;
    if (*context)
        text = QStringLiteral("<context id=\"%1\">%2</context>").arg(QLatin1String(context), text);
    if (spell)
        text = QStringLiteral("<spell>%1</spell>").arg(text);

    TextFrontEnd frontEnd;
    frontEnd.setVoiceResolver([](const QString&, const QString&) { return SpTokenPtr(); });
    const FrontEndResult result = frontEnd.prepare(text, flags, voice);
    const int n = int(text.size());
    for (const SentenceSpan& s : result.sentences)
        FUZZ_CHECK(s.position >= 0 && s.length >= 0 && s.position + s.length <= n);
    for (const SpeechPiece& p : result.pieces) {
        FUZZ_CHECK(p.sentence >= 0 &&
                   std::size_t(p.sentence) < std::max<std::size_t>(result.sentences.size(), 1));
        FUZZ_CHECK(p.silenceMs >= 0);
        FUZZ_CHECK(QString::fromUtf8(p.text).toUtf8().toStdString() == p.text); // valid UTF-8
    }
    return 0;
}
