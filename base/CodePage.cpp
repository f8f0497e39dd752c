// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// Chosen once at start-up, or by a test between its cases, while no other
// thread converts: readers take it without a lock.
std::string g_name = "UTF-8";

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string normalise(const std::string& name)
{
    const std::string u = upper(name);
    if (u == "SHIFT_JIS" || u == "SHIFT-JIS" || u == "SJIS" || u == "MS_KANJI" || u == "CSSHIFTJIS" ||
        u == "WINDOWS-31J" || u == "CP932")
        return "CP932";
    if (u == "UTF8" || u == "UTF-8")
        return "UTF-8";
    if (u == "ANSI_X3.4-1968" || u == "ASCII" || u.empty())
        return "UTF-8"; // the C locale: treat as UTF-8 so no text is lost
    return name;
}

// The iconv descriptors this thread has opened, kept for its life: opening
// one loads the converter's module and closing the last unloads it, which
// costs far more than converting a line. A descriptor serves one conversion
// at a time, so each thread has its own.
class Converters {
public:
    ~Converters()
    {
        for (auto& [names, cd] : m_open)
            iconv_close(cd);
    }
    // A descriptor in its initial state; iconv_t(-1) when iconv has no such conversion.
    iconv_t get(const char* from, const char* to)
    {
        const auto key = std::make_pair(std::string(from), std::string(to));
        auto it = m_open.find(key);
        if (it == m_open.end()) {
            const iconv_t cd = iconv_open(to, from);
            if (cd == iconv_t(-1))
                return cd; // not kept: asked again, it is tried again
            return m_open.emplace(key, cd).first->second;
        }
        iconv(it->second, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> m_open;
};

iconv_t converter(const char* from, const char* to)
{
    thread_local Converters converters;
    return converters.get(from, to);
}

// Converts with iconv; characters the target cannot hold are dropped (or
// replaced by substitute when it is not NUL) rather than cutting the whole
// text short.
std::string convert(const char* from, const char* to, const char* data, size_t size, char substitute = '\0')
{
    std::string out;
    if (size == 0)
        return out;
    iconv_t cd = converter(from, to);
    if (cd == iconv_t(-1))
        return out;
    out.resize(size * 4 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            size_t used = size_t(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
        } else if (errno == EILSEQ || errno == EINVAL) {
            // Skip one undecodable or unencodable unit (a surrogate pair is one) and go on.
            size_t step = 1;
            if (std::string(from) == "UTF-16LE") {
                const bool pair =
                    inLeft >= 4 && (uint8_t(in[1]) & 0xFC) == 0xD8 && (uint8_t(in[3]) & 0xFC) == 0xDC;
                step = pair ? 4 : 2;
            }
            step = std::min(step, inLeft);
            in += step;
            inLeft -= step;
            if (substitute) {
                if (outLeft == 0) {
                    const size_t used = size_t(dst - out.data());
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    outLeft = out.size() - used;
                }
                *dst++ = substitute;
                --outLeft;
            }
        } else {
            break;
        }
    }
    out.resize(size_t(dst - out.data()));
    return out;
}

// Converts the whole of data or nothing: false when a byte is undecodable or
// unencodable, or when the end cuts a character short unless cutEndAllowed.
bool convertExactly(const char* from, const char* to, const char* data, size_t size, bool cutEndAllowed,
                    std::string* out)
{
    iconv_t cd = converter(from, to);
    if (cd == iconv_t(-1))
        return false;
    char buffer[4096];
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    bool ok = true;
    while (inLeft > 0) {
        char* dst = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        if (out)
            out->append(buffer, size_t(dst - buffer));
        if (r != size_t(-1) || errno == E2BIG)
            continue;
        ok = errno == EINVAL && cutEndAllowed;
        break;
    }
    return ok;
}

// JIS level 1: the 2,965 kanji of everyday texts, as the converter maps rows
// 16 to 47 of JIS X 0208. Taken from iconv once, so no table is kept by hand.
const std::vector<bool>& everydayKanji()
{
    static const std::vector<bool> set = [] {
        std::vector<bool> kanji(0x10000, false);
        std::string euc;
        // Row 47 ends at cell 51 (腕).
        for (int row = 16; row <= 47; ++row)
            for (int cell = 1; cell <= (row == 47 ? 51 : 94); ++cell) {
                euc += char(0xA0 + row);
                euc += char(0xA0 + cell);
            }
        const std::string raw = convert("EUC-JP", "UTF-16LE", euc.data(), euc.size());
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            kanji[uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8)] = true;
        return kanji;
    }();
    return set;
}

// How much a text in UTF-16LE looks like Japanese: kana and everyday kanji
// count for it; half-width katakana in runs, private-use characters and
// control characters against it, as a text decoded in the wrong character
// set is full of them. Other characters count for nothing.
long plausibility(const std::string& utf16)
{
    const std::vector<bool>& everyday = everydayKanji();
    long score = 0;
    int halfWidthRun = 0;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const char16_t c = char16_t(uint8_t(utf16[i]) | (uint8_t(utf16[i + 1]) << 8));
        const bool halfWidth = c >= 0xFF61 && c <= 0xFF9F;
        halfWidthRun = halfWidth ? halfWidthRun + 1 : 0;
        if (c >= 0x3041 && c <= 0x309F)
            score += 3; // hiragana, the most frequent characters of Japanese
        else if (c >= 0x30A0 && c <= 0x30FF)
            score += 2; // katakana, ・ and ー
        else if (c >= 0x3000 && c <= 0x303F)
            score += 2; // 、。「」 and the other marks of Japanese
        else if (c >= 0x4E00 && c <= 0x9FFF)
            score += everyday[c] ? 1 : 0;
        else if (halfWidth)
            score -= halfWidthRun == 2 ? 4 : halfWidthRun > 2 ? 2 : 0;
        else if (c >= 0xE000 && c <= 0xF8FF)
            score -= 5;
        else if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || (c >= 0x7F && c <= 0x9F))
            score -= 5;
    }
    return score;
}

} // namespace

namespace CodePage {

void initFromLocale()
{
    setlocale(LC_ALL, "");
    g_name = normalise(nl_langinfo(CODESET));
}

bool set(const std::string& name)
{
    const std::string n = normalise(name);
    if (converter(n.c_str(), "UTF-16LE") == iconv_t(-1))
        return false;
    g_name = n;
    return true;
}

const std::string& name()
{
    return g_name;
}

bool isUtf8()
{
    return g_name == "UTF-8";
}

bool isLeadByte(unsigned char c)
{
    if (g_name == "CP932")
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return false;
}

std::u16string toUtf16(const std::string& bytes)
{
    std::string raw = convert(g_name.c_str(), "UTF-16LE", bytes.data(), bytes.size());
    std::u16string out(raw.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
    return out;
}

std::string fromUtf16(const std::u16string& text)
{
    std::string raw(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        raw[2 * i] = char(text[i] & 0xFF);
        raw[2 * i + 1] = char(text[i] >> 8);
    }
    return convert("UTF-16LE", g_name.c_str(), raw.data(), raw.size());
}

QString toQString(const std::string& bytes)
{
    if (isUtf8())
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const std::u16string u = toUtf16(bytes);
    return QString::fromUtf16(u.data(), qsizetype(u.size()));
}

std::string fromQString(const QString& text)
{
    if (isUtf8())
        return text.toStdString();
    return fromUtf16(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

std::string fromQStringSubstituting(const QString& text)
{
    if (isUtf8())
        return text.toStdString();
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    std::string raw(size_t(text.size()) * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        raw[2 * size_t(i)] = char(units[i] & 0xFF);
        raw[2 * size_t(i) + 1] = char(units[i] >> 8);
    }
    return convert("UTF-16LE", g_name.c_str(), raw.data(), raw.size(), '?');
}

std::string fromUtf8(const std::string& utf8)
{
    if (isUtf8())
        return utf8;
    return convert("UTF-8", g_name.c_str(), utf8.data(), utf8.size());
}

std::string toUtf8(const std::string& bytes)
{
    if (isUtf8())
        return bytes;
    return convert(g_name.c_str(), "UTF-8", bytes.data(), bytes.size());
}

bool isValidIn(const std::string& encoding, const char* data, std::size_t size)
{
    return convertExactly(encoding.c_str(), "UTF-16LE", data, size, true, nullptr);
}

std::string textEncodingOf(const char* data, std::size_t size)
{
    const bool ascii = std::none_of(data, data + size, [](char c) { return uint8_t(c) >= 0x80; });
    if (ascii && isValidIn(g_name, data, size))
        return {};
    // A UTF-8 byte order mark says what the text is.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 && isValidIn("UTF-8", data, size))
        return g_name == "UTF-8" ? std::string() : "UTF-8";
    // The system code page first, so that it wins a tie and a text reads as it always did;
    // then the order Japanese texts are most often met in: Windows, older Unix, today.
    const std::string candidates[] = {g_name, "CP932", "EUC-JP", "UTF-8"};
    std::string best;
    long bestScore = 0;
    bool found = false;
    for (const std::string& candidate : candidates) {
        if (&candidate != candidates && candidate == g_name)
            continue;
        std::string utf16;
        if (!convertExactly(candidate.c_str(), "UTF-16LE", data, size, true, &utf16))
            continue;
        const long score = plausibility(utf16);
        if (!found || score > bestScore) {
            best = candidate;
            bestScore = score;
            found = true;
        }
    }
    return best == g_name ? std::string() : best;
}

QString toQStringFrom(const std::string& encoding, const std::string& bytes)
{
    const std::string raw = convert(encoding.c_str(), "UTF-16LE", bytes.data(), bytes.size());
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()), qsizetype(raw.size() / 2));
}

std::string fromSystemTo(const std::string& encoding, const std::string& bytes)
{
    std::string out;
    if (!convertExactly(g_name.c_str(), encoding.c_str(), bytes.data(), bytes.size(), false, &out))
        return {};
    return out;
}

} // namespace CodePage
