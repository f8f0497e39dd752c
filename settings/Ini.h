// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

class CMsg;
class IniFile;

// Every setting of the program, in one record. Fields carry the names of
// their INI keys; strings are byte strings in the system code page.
class CIni {
public:
    explicit CIni(CMsg* msg);
    virtual ~CIni();

    CMsg* Msg;
    std::uint32_t OsMajorVersion;

    std::string IN_TEXT;
    std::string OUT_WAV;
    std::string VOICE1, VOICE2, VOICE3, VOICE4;
    std::string AUDIO_OUT1, AUDIO_OUT2, AUDIO_OUT3, AUDIO_OUT4;
    std::string AUDIO_FORMAT1, AUDIO_FORMAT2, AUDIO_FORMAT3, AUDIO_FORMAT4;
    std::string LINENO_PRE;
    std::string LINENO_SUF;
    std::string EOF_MESSAGE;
    int COMMENT_TYPE;
    int VOLUME1, VOLUME2, VOLUME3, VOLUME4;
    int RATE1, RATE2, RATE3, RATE4;
    int LINENO_PITCH;
    int LINENO_SLNCE;
    int EOF_PITCH;
    // The compressed audio files' quality, 1 (smallest) .. 5 (best).
    int OUT_QUALITY;
    static constexpr int kDefaultQuality = 3;
    // Subtitle files written beside the audio file: a set of these bits.
    int SUBTITLES;
    enum { SubtitleSrt = 1, SubtitleLrc = 2 };
    int MAX_IN_SIZE;
    std::uint8_t COMMENT;
    std::uint8_t WAV_OUT;
    std::uint8_t LINENO;
    std::uint8_t EOFMSG;
    std::uint8_t XML1, XML2;
    std::uint8_t PRESIST_XML1, PRESIST_XML2;
    std::uint8_t PUNC_CHAR1, PUNC_CHAR2;
    std::uint8_t ENG_LEXICON;
    // Aozora Bunko's ruby, notes and repeat marks are read as the text means
    // them; on unless the settings file says OFF.
    std::uint8_t AOZORA;
    const int InputBlockKB = 4;
    // The comment marker: only the first IN_CMNT_LEN bytes count.
    char IN_CMNT[3];
    int IN_CMNT_LEN;

    bool ReadIni(const std::string& path);
    bool WriteIni(const std::string& path);
    // The same over a file's contents in memory: the record read from them,
    // and the contents a save of the record over them would write.
    void ReadIniText(const std::string& data);
    std::string WriteIniText(const std::string& data) const;
    // What went wrong with a settings file: the kind ReportIniError is given.
    enum IniErrorKind { IniCannotOpen = 1, IniCannotRead = 2, IniCannotWrite = 3 };
    void ReportIniError(int kind, const std::string& path);

    // Sets the marker from a text: empty or "NONE" in any case means none,
    // otherwise its first three bytes.
    void setCommentMarker(const std::string& text);
    std::string commentMarker() const { return std::string(IN_CMNT, size_t(IN_CMNT_LEN)); }

    // Per-category fields by number 1..4, for code that loops over categories.
    std::string& voiceOf(int category);
    std::string& audioOutOf(int category);
    std::string& audioFormatOf(int category);
    int& volumeOf(int category);
    int& rateOf(int category);

    // The default suffix, "行目" in the system code page.
    static std::string defaultLinenoSuffix();
    // The kernel's major version; 0 when it cannot be read.
    static std::uint32_t queryOsMajorVersion();

private:
    void readFrom(const IniFile& file);
    void writeInto(IniFile& file) const;
};
