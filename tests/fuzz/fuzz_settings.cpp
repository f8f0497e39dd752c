// SPDX-License-Identifier: GPL-3.0-or-later
// Settings file: whatever a file holds, reading it, saving the record and
// reading again gives the same record. The reader and the writer work over
// the contents in memory, as they do over a file's: no file is touched, so
// the harness tries many more inputs.
#include "FuzzSupport.h"

#include "settings/Ini.h"

#include <cstdint>

namespace {

bool sameRecord(const CIni& a, const CIni& b)
{
    return a.IN_TEXT == b.IN_TEXT && a.OUT_WAV == b.OUT_WAV && a.VOICE1 == b.VOICE1 && a.VOICE2 == b.VOICE2 &&
           a.VOICE3 == b.VOICE3 && a.VOICE4 == b.VOICE4 && a.AUDIO_OUT1 == b.AUDIO_OUT1 &&
           a.AUDIO_OUT2 == b.AUDIO_OUT2 && a.AUDIO_OUT3 == b.AUDIO_OUT3 && a.AUDIO_OUT4 == b.AUDIO_OUT4 &&
           a.AUDIO_FORMAT1 == b.AUDIO_FORMAT1 && a.AUDIO_FORMAT2 == b.AUDIO_FORMAT2 &&
           a.AUDIO_FORMAT3 == b.AUDIO_FORMAT3 && a.AUDIO_FORMAT4 == b.AUDIO_FORMAT4 &&
           a.LINENO_PRE == b.LINENO_PRE && a.LINENO_SUF == b.LINENO_SUF && a.EOF_MESSAGE == b.EOF_MESSAGE &&
           a.COMMENT_TYPE == b.COMMENT_TYPE && a.VOLUME1 == b.VOLUME1 && a.VOLUME2 == b.VOLUME2 &&
           a.VOLUME3 == b.VOLUME3 && a.VOLUME4 == b.VOLUME4 && a.RATE1 == b.RATE1 && a.RATE2 == b.RATE2 &&
           a.RATE3 == b.RATE3 && a.RATE4 == b.RATE4 && a.LINENO_PITCH == b.LINENO_PITCH &&
           a.LINENO_SLNCE == b.LINENO_SLNCE && a.EOF_PITCH == b.EOF_PITCH && a.MAX_IN_SIZE == b.MAX_IN_SIZE &&
           a.COMMENT == b.COMMENT && a.WAV_OUT == b.WAV_OUT && a.LINENO == b.LINENO && a.EOFMSG == b.EOFMSG &&
           a.XML1 == b.XML1 && a.XML2 == b.XML2 && a.PRESIST_XML1 == b.PRESIST_XML1 &&
           a.PRESIST_XML2 == b.PRESIST_XML2 && a.PUNC_CHAR1 == b.PUNC_CHAR1 && a.PUNC_CHAR2 == b.PUNC_CHAR2 &&
           a.ENG_LEXICON == b.ENG_LEXICON && a.AOZORA == b.AOZORA && a.OUT_QUALITY == b.OUT_QUALITY &&
           a.SUBTITLES == b.SUBTITLES && a.commentMarker() == b.commentMarker();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMsg* msg = quietMsg();
    const std::string contents(reinterpret_cast<const char*>(data), size);

    CIni first(msg);
    first.ReadIniText(contents);
    const std::string saved = first.WriteIniText(contents);
    CIni second(msg);
    second.ReadIniText(saved);
    FUZZ_CHECK(sameRecord(first, second));

    // A second save of an unchanged record changes nothing in the file (so
    // reading it again gives the same record once more).
    FUZZ_CHECK(second.WriteIniText(saved) == saved);
    return 0;
}
