// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Ini.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <strings.h>
#include <sys/utsname.h>
#include <variant>
#include <vector>

namespace {

using StringField = std::string CIni::*;
using IntField = int CIni::*;
using FlagField = std::uint8_t CIni::*;
// Stands in the variant for the one setting that is not a single member: the comment marker lives
// in IN_CMNT and IN_CMNT_LEN together, so it is read and written through setCommentMarker and
// commentMarker.
struct Marker {};

// One row ties a section and key name to a member of CIni. The type held in field decides how
// readFrom parses the text and how writeInto formats it, so neither needs code for a particular
// key.
struct Key {
    const char* section;
    const char* name;
    std::variant<StringField, IntField, FlagField, Marker> field;
    int intDefault = 0;         // integers, and flags whose key is missing
    bool suffixDefault = false; // the one string whose default is not empty
    bool readOnly = false;      // read, never written
};

// Keys in the order they are read and written.
const std::vector<Key>& keys()
{
    // A new row is enough to have a setting read and written, provided its section is File, Voice
    // or Text, the ones readFrom goes through. A limit on its range has to be added in readFrom. A
    // flag row without a default is off when its key is missing.
    static const std::vector<Key> table = {
        {"File", "MAX_IN_SIZE", &CIni::MAX_IN_SIZE, 4},
        {"File", "IN_TEXT", &CIni::IN_TEXT},
        {"File", "OUT_WAV", &CIni::OUT_WAV},
        {"File", "LINENO_PRE", &CIni::LINENO_PRE},
        {"File", "LINENO_SUF", &CIni::LINENO_SUF, 0, true},
        {"File", "EOF_MESSAGE", &CIni::EOF_MESSAGE},
        {"File", "COMMENT", &CIni::COMMENT},
        {"File", "COMMENT_TYPE", &CIni::COMMENT_TYPE, 0},
        {"File", "IN_CMNT", Marker{}},
        {"File", "WAV_OUT", &CIni::WAV_OUT},
        {"File", "LINENO", &CIni::LINENO},
        {"File", "EOFMSG", &CIni::EOFMSG},
        {"File", "LINENO_PITCH", &CIni::LINENO_PITCH, 0},
        {"File", "LINENO_SLNCE", &CIni::LINENO_SLNCE, 50},
        {"File", "EOF_PITCH", &CIni::EOF_PITCH, 0},
        {"File", "OUT_QUALITY", &CIni::OUT_QUALITY, CIni::kDefaultQuality},
        {"File", "SUBTITLES", &CIni::SUBTITLES, 0},
        {"Voice", "VOICE1", &CIni::VOICE1},
        {"Voice", "VOICE2", &CIni::VOICE2},
        {"Voice", "VOICE3", &CIni::VOICE3},
        {"Voice", "VOICE4", &CIni::VOICE4},
        {"Voice", "AUDIO_OUT1", &CIni::AUDIO_OUT1},
        {"Voice", "AUDIO_OUT2", &CIni::AUDIO_OUT2},
        {"Voice", "AUDIO_OUT3", &CIni::AUDIO_OUT3},
        {"Voice", "AUDIO_OUT4", &CIni::AUDIO_OUT4},
        {"Voice", "AUDIO_FORMAT1", &CIni::AUDIO_FORMAT1},
        {"Voice", "AUDIO_FORMAT2", &CIni::AUDIO_FORMAT2},
        {"Voice", "AUDIO_FORMAT3", &CIni::AUDIO_FORMAT3},
        {"Voice", "AUDIO_FORMAT4", &CIni::AUDIO_FORMAT4},
        {"Voice", "VOLUME1", &CIni::VOLUME1, 100},
        {"Voice", "VOLUME2", &CIni::VOLUME2, 100},
        {"Voice", "VOLUME3", &CIni::VOLUME3, 100},
        {"Voice", "VOLUME4", &CIni::VOLUME4, 100},
        {"Voice", "RATE1", &CIni::RATE1, 0},
        {"Voice", "RATE2", &CIni::RATE2, 0},
        {"Voice", "RATE3", &CIni::RATE3, 0},
        {"Voice", "RATE4", &CIni::RATE4, 0},
        {"Voice", "XML1", &CIni::XML1},
        {"Voice", "XML2", &CIni::XML2},
        {"Voice", "PRESIST_XML1", &CIni::PRESIST_XML1},
        {"Voice", "PRESIST_XML2", &CIni::PRESIST_XML2},
        {"Voice", "PUNC_CHAR1", &CIni::PUNC_CHAR1},
        {"Voice", "PUNC_CHAR2", &CIni::PUNC_CHAR2},
        {"Voice", "ENG_LEXICON", &CIni::ENG_LEXICON, 0, false, true},
        {"Text", "AOZORA", &CIni::AOZORA, 1},
    };
    return table;
}

// Signed decimal, or hexadecimal after "0x", "0X" or "$"; nullopt when the
// text is not a whole 32-bit number.
std::optional<int> parseInt(const std::string& text)
{
    const char* p = text.c_str();
    int base = 10;
    bool negative = false;
    // A sign is accepted only before decimal digits: "-12" gives -12 and "$1F" gives 31, but
    // "-0x10" is refused at the x.
    if (*p == '$') {
        base = 16;
        ++p;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    // Refuses an empty text as well as a prefix or sign with nothing after it, such as "0x" or
    // "-".
    if (*p == '\0')
        return std::nullopt;
    std::uint64_t value = 0;
    for (; *p; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit sum cannot overflow, however long the text is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16)
        return int(std::uint32_t(value)); // eight hex digits cover the whole 32-bit pattern
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull)
        return std::nullopt;
    // Negated in 64 bits because 2147483648 does not fit an int before its sign is changed.
    return negative ? int(-std::int64_t(value)) : int(value);
}

int clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

// Gives a record that is usable before any settings file is read. The values repeat the defaults
// in keys(), so a default changed in one place must be changed in the other.
CIni::CIni(CMsg* msg)
    : Msg(msg), OsMajorVersion(queryOsMajorVersion()), LINENO_SUF(defaultLinenoSuffix()), COMMENT_TYPE(0),
      VOLUME1(100), VOLUME2(100), VOLUME3(100), VOLUME4(100), RATE1(0), RATE2(0), RATE3(0), RATE4(0),
      LINENO_PITCH(0), LINENO_SLNCE(50), EOF_PITCH(0), OUT_QUALITY(kDefaultQuality), SUBTITLES(0),
      MAX_IN_SIZE(4), COMMENT(0), WAV_OUT(0), LINENO(0), EOFMSG(0), XML1(0), XML2(0), PRESIST_XML1(0),
      PRESIST_XML2(0), PUNC_CHAR1(0), PUNC_CHAR2(0), ENG_LEXICON(0), AOZORA(1), IN_CMNT{0, 0, 0},
      IN_CMNT_LEN(0)
{
}

CIni::~CIni() = default;

std::string CIni::defaultLinenoSuffix()
{
    return CodePage::fromUtf8("行目");
}

std::uint32_t CIni::queryOsMajorVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return 0;
    // strtoul stops at the first character that is not a digit, so a release of "6.1.0" gives 6.
    return std::uint32_t(std::strtoul(name.release, nullptr, 10));
}

void CIni::setCommentMarker(const std::string& text)
{
    if (text.empty() || strcasecmp(text.c_str(), "NONE") == 0) {
        // The old bytes stay in IN_CMNT; a length of 0 alone means that there is no marker.
        IN_CMNT_LEN = 0;
        return;
    }
    // Bytes, not characters: a double-byte character may be cut in two.
    IN_CMNT_LEN = int(std::min<size_t>(text.size(), 3));
    // No terminating zero is stored, since three bytes fill the array. Readers must go by
    // IN_CMNT_LEN.
    std::memcpy(IN_CMNT, text.data(), size_t(IN_CMNT_LEN));
}

// This and the next four accessors return references, so callers can assign through them as
// readFrom does when it clamps. Any number other than 1, 2 or 3 selects category 4.
std::string& CIni::voiceOf(int c)
{
    return c == 1 ? VOICE1 : c == 2 ? VOICE2 : c == 3 ? VOICE3 : VOICE4;
}
std::string& CIni::audioOutOf(int c)
{
    return c == 1 ? AUDIO_OUT1 : c == 2 ? AUDIO_OUT2 : c == 3 ? AUDIO_OUT3 : AUDIO_OUT4;
}
std::string& CIni::audioFormatOf(int c)
{
    return c == 1 ? AUDIO_FORMAT1 : c == 2 ? AUDIO_FORMAT2 : c == 3 ? AUDIO_FORMAT3 : AUDIO_FORMAT4;
}
int& CIni::volumeOf(int c)
{
    return c == 1 ? VOLUME1 : c == 2 ? VOLUME2 : c == 3 ? VOLUME3 : VOLUME4;
}
int& CIni::rateOf(int c)
{
    return c == 1 ? RATE1 : c == 2 ? RATE2 : c == 3 ? RATE3 : RATE4;
}

void CIni::ReportIniError(int kind, const std::string& path)
{
    // Without a CMsg the error goes unreported, and callers learn of it from the return value of
    // ReadIni or WriteIni.
    if (!Msg)
        return;
    const char* text = kind == IniCannotOpen   ? " が開けません"
                       : kind == IniCannotRead ? " が読み込めません"
                                               : " が書き出せません";
    Msg->Report(MSG_ERROR, path + CodePage::fromUtf8(text));
}

// A missing file counts as success. When loading fails, readFrom is not reached and the record
// keeps its former values.
bool CIni::ReadIni(const std::string& path)
{
    IniFile file;
    switch (file.load(path)) {
    case IniFile::LoadResult::CannotOpen:
        ReportIniError(IniCannotOpen, path);
        return false;
    case IniFile::LoadResult::CannotRead:
        ReportIniError(IniCannotRead, path);
        return false;
    case IniFile::LoadResult::Missing: // every key takes its default
    case IniFile::LoadResult::Ok:
        break;
    }
    readFrom(file);
    return true;
}

void CIni::ReadIniText(const std::string& data)
{
    IniFile file;
    file.loadText(data);
    readFrom(file);
}

// The given contents are loaded first so that the record's values are set over them, in the same
// way as WriteIni treats the file on disk.
std::string CIni::WriteIniText(const std::string& data) const
{
    IniFile file;
    file.loadText(data);
    writeInto(file);
    return file.text();
}

// Replaces every setting in the table: a missing key brings back its default, not the value the
// record had, so nothing is left over from an earlier read. Limits are applied after each section,
// and code that uses the record can rely on them after a read.
void CIni::readFrom(const IniFile& file)
{
    const auto readKey = [&](const Key& key) {
        const std::optional<std::string> value = file.value(key.section, key.name);
        if (const auto* f = std::get_if<StringField>(&key.field)) {
            // A key that is present but empty stays empty. This lets a user have no suffix at all,
            // while a missing LINENO_SUF gives "行目".
            this->*(*f) = value ? *value : key.suffixDefault ? defaultLinenoSuffix() : std::string();
        } else if (const auto* f = std::get_if<IntField>(&key.field)) {
            const std::optional<int> n = value ? parseInt(*value) : std::nullopt;
            // Text that is not a number is treated like a missing key: "VOLUME1=abc" gives 100.
            this->*(*f) = n ? *n : key.intDefault;
        } else if (const auto* f = std::get_if<FlagField>(&key.field)) {
            // Only ON, in any case, switches a flag on. The default counts just for a missing key,
            // so "1" or "yes" means off even where the default is on.
            this->*(*f) = value ? strcasecmp(value->c_str(), "ON") == 0 : key.intDefault != 0;
        } else {
            setCommentMarker(value ? *value : std::string());
        }
    };

    for (const Key& key : keys())
        if (std::strcmp(key.section, "File") == 0)
            readKey(key);
    // This value picks a mode, so one out of range falls back to 0 instead of the nearest mode.
    // The quantities below are clamped: a LINENO_PITCH of 25 becomes 10.
    if (COMMENT_TYPE < 0 || COMMENT_TYPE > 2)
        COMMENT_TYPE = 0;
    LINENO_PITCH = clamp(LINENO_PITCH, -10, 10);
    LINENO_SLNCE = std::max(LINENO_SLNCE, 0);
    EOF_PITCH = clamp(EOF_PITCH, -10, 10);
    OUT_QUALITY = clamp(OUT_QUALITY, 1, 5);
    // The two bits together make 3, so 0 to 3 are the possible sets, and a larger number would
    // carry an unknown bit.
    if (SUBTITLES < 0 || SUBTITLES > (SubtitleSrt | SubtitleLrc))
        SUBTITLES = 0;

    for (const Key& key : keys())
        if (std::strcmp(key.section, "Voice") == 0)
            readKey(key);
    // Brings each category into range through the accessors: a volume of 130 becomes 100, a rate
    // of -15 becomes -10.
    for (int c = 1; c <= 4; ++c) {
        volumeOf(c) = clamp(volumeOf(c), 0, 100);
        rateOf(c) = clamp(rateOf(c), -10, 10);
    }
    for (const Key& key : keys())
        if (std::strcmp(key.section, "Text") == 0)
            readKey(key);
}

// Loads the existing file before changing it, and gives up before writing if that fails. Both
// kinds of load failure are reported as a file that cannot be opened. A missing file is no failure
// here, so the first save can create it.
bool CIni::WriteIni(const std::string& path)
{
    IniFile file;
    switch (file.load(path)) {
    case IniFile::LoadResult::CannotOpen:
    case IniFile::LoadResult::CannotRead:
        ReportIniError(IniCannotOpen, path);
        return false;
    case IniFile::LoadResult::Missing:
    case IniFile::LoadResult::Ok:
        break;
    }
    writeInto(file);
    // The whole file is replaced at once, so a failure leaves the old one whole.
    if (!file.save(path)) {
        ReportIniError(IniCannotWrite, path);
        return false;
    }
    return true;
}

// The counterpart of readFrom, going through the same table. It writes values as they stand,
// without applying limits; those are applied at the next read.
void CIni::writeInto(IniFile& file) const
{
    for (const Key& key : keys()) {
        // Skipping the row leaves whatever the loaded file holds for this key untouched by a save.
        if (key.readOnly)
            continue;
        std::string value;
        if (const auto* f = std::get_if<StringField>(&key.field))
            value = this->*(*f);
        else if (const auto* f = std::get_if<IntField>(&key.field))
            value = std::to_string(this->*(*f));
        else if (const auto* f = std::get_if<FlagField>(&key.field))
            value = this->*(*f) ? "ON" : "OFF";
        else
            value = commentMarker();
        // The marker is saved as it was kept: "####" in the file comes back as "###", and no
        // marker is written as an empty value, which reads back as none.
        file.setValue(key.section, key.name, value);
    }
}
