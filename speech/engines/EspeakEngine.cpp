// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/EspeakEngine.h"

#include "speech/engines/EngineSettings.h"

#include "speech/core/PhoneConvert.h"
#include "speech/engines/TimeStretch.h"

#include <QString>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

#include <unistd.h>

namespace {

std::mutex& engineMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The voice the engine has loaded, guarded by the engine mutex.
std::string& selectedVoice()
{
    static std::string name;
    return name;
}

// What the synth callback works on; set only while the lock is held.
struct Synthesis {
    const PcmSink* sink = nullptr;
    TimeStretch* stretch = nullptr;
    bool cancelled = false;
};
Synthesis* g_synthesis = nullptr;

int synthCallback(short* wav, int count, espeak_EVENT*)
{
    Synthesis* s = g_synthesis;
    if (!s || s->cancelled)
        return 1;
    if (!wav || count <= 0)
        return 0;
    // An exception must not unwind through the library's C frames.
    try {
        const bool go = s->stretch ? s->stretch->write(wav, std::size_t(count), *s->sink)
                                   : (*s->sink)(wav, std::size_t(count));
        s->cancelled = !go;
    } catch (...) {
        s->cancelled = true;
    }
    return s->cancelled ? 1 : 0;
}

bool initialize()
{
    static const bool ok = [] {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status != ENS_OK)
            return false;
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
            return false;
        espeak_SetSynthCallback(synthCallback);
        return true;
    }();
    return ok;
}

std::string dataPath()
{
    const char* path = nullptr;
    espeak_Info(&path);
    return path ? std::string(path) : std::string();
}

// The value of a "key value" line of a voice file; empty when absent. Every
// voice file is read at start: plain stdio, no stream and locale per file.
std::string voiceFileValue(const std::string& file, const std::string& key)
{
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "re"), std::fclose);
    if (!in)
        return {};
    char line[512];
    while (std::fgets(line, sizeof line, in.get())) {
        const char* p = line + std::strspn(line, " \t");
        const std::size_t keyLength = std::strcspn(p, " \t\r\n");
        if (keyLength != key.size() || key.compare(0, keyLength, p, keyLength) != 0)
            continue;
        p += keyLength;
        p += std::strspn(p, " \t");
        const std::size_t valueLength = std::strcspn(p, " \t\r\n");
        if (valueLength > 0)
            return std::string(p, valueLength);
    }
    return {};
}

std::vector<std::string> languagesOf(const espeak_VOICE* voice)
{
    // A list of (priority byte, name) pairs ended by a zero byte.
    std::vector<std::string> languages;
    for (const char* p = voice->languages; p && *p;) {
        const std::string name(p + 1);
        languages.push_back(name);
        p += name.size() + 2;
    }
    return languages;
}

std::string trimmed(std::string s)
{
    s.erase(s.find_last_not_of(" \t") + 1);
    s.erase(0, s.find_first_not_of(" \t"));
    return s;
}

bool mbrolaInstalled()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/mbrola").c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

bool mbrolaDataInstalled(const std::string& database)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const std::string& p : {"/usr/share/mbrola/" + database + "/" + database,
                                 "/usr/share/mbrola/" + database, "/usr/share/mbrola/voices/" + database}) {
        if (fs::is_regular_file(p, ec))
            return true;
    }
    return false;
}

std::vector<EspeakEngine::VoiceInfo> mbrolaVoices(const std::string& data)
{
    namespace fs = std::filesystem;
    std::vector<EspeakEngine::VoiceInfo> voices;
    std::error_code ec;
    if (!mbrolaInstalled() || !fs::is_directory(data + "/voices/mb", ec))
        return voices;
    for (const fs::directory_entry& entry : fs::directory_iterator(data + "/voices/mb", ec)) {
        std::ifstream in(entry.path());
        std::string line, database;
        EspeakEngine::VoiceInfo info;
        info.identifier = "mb/" + entry.path().filename().string();
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key, value;
            if (!(words >> key >> value))
                continue;
            if (key == "name")
                info.name = value;
            else if (key == "language" && info.languages.empty())
                info.languages.push_back(value);
            else if (key == "gender")
                info.female = value == "female";
            else if (key == "mbrola")
                database = value;
        }
        if (database.empty() || info.name.empty() || !mbrolaDataInstalled(database))
            continue;
        // MBROLA databases have their own rates, mostly 16 kHz.
        if (espeak_ng_SetVoiceByName(info.identifier.c_str()) != ENS_OK)
            continue;
        info.sampleRate = espeak_ng_GetSampleRate();
        voices.push_back(info);
    }
    espeak_ng_SetVoiceByName("en");
    selectedVoice() = "en";
    return voices;
}

// Plain text only: control characters (eSpeak's embedded-command prefix
// among them) are dropped, broken UTF-8 is replaced.
std::string cleanText(const std::string& utf8)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f;
    });
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Text for a call with phoneme input on: no two brackets in a row, so no
// "[[" of the text opens phonemes. A blank between them changes nothing heard.
std::string withoutPhonemeOpeners(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '[' && !out.empty() && out.back() == '[')
            out += ' ';
        out += c;
    }
    return out;
}

// eSpeak NG 1.51 reads and writes freed memory where, within one call, it
// meets letters of these scripts that the voice does not read itself: it
// then names the script through the English dictionary and loads the
// script's own (most of all after a digit and an apostrophe, "3'가"). Its
// Japanese and Hebrew voices read uninitialised memory on Latin letters,
// which they read with the English dictionary. Such letters go to the
// voice of their script, in a call of their own.
struct ScriptVoice {
    char32_t first;
    char32_t last;
    const char* voice;     // the voice the letters go to
    const char* languages; // the voices' languages that read them themselves
    bool readers = true;   // false: `languages` are the only ones that must not
};
constexpr ScriptVoice kScriptVoices[] = {
    {0x0041, 0x005A, "gmw/en", " ja he ", false},
    {0x0061, 0x007A, "gmw/en", " ja he ", false},
    {0x00C0, 0x024F, "gmw/en", " ja he ", false},
    {0x0370, 0x03FF, "grk/el", " el grc en "}, // English names Greek letters itself
    {0x1F00, 0x1FFF, "grk/el", " el grc en "},
    {0x0530, 0x058F, "ine/hy", " hy hyw "},
    {0xFB13, 0xFB17, "ine/hy", " hy hyw "},
    {0x0900, 0x097F, "inc/hi", " hi mr ne kok "},
    {0x0980, 0x09FF, "inc/bn", " bn as bpy "},
    {0x0A00, 0x0A7F, "inc/pa", " pa "},
    {0x0A80, 0x0AFF, "inc/gu", " gu "},
    {0x0B80, 0x0BFF, "dra/ta", " ta "},
    {0x0C80, 0x0CFF, "dra/kn", " kn "},
    {0x0D00, 0x0D7F, "dra/ml", " ml "},
    {0x0D80, 0x0DFF, "inc/si", " si "},
    {0x10A0, 0x10FF, "ccs/ka", " ka "},
    {0x1C90, 0x1CBF, "ccs/ka", " ka "},
    {0x13A0, 0x13FF, "iro/chr", " chr "},
    {0xAB70, 0xABBF, "iro/chr", " chr "},
    {0x1100, 0x11FF, "ko", " ko "},
    {0x3130, 0x318F, "ko", " ko "},
    {0xA960, 0xA97F, "ko", " ko "},
    {0xAC00, 0xD7FF, "ko", " ko "},
    {0xFFA0, 0xFFDC, "ko", " ko "},
};

// The language of a voice name: "gmw/en-US+f3" en.
std::string languageOf(const std::string& voice)
{
    std::string name = voice.substr(0, voice.find('+'));
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.find('-'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

// The script voice for c where the voice of a language (" ja ", blanks
// around it) must not meet it; nullptr otherwise.
const ScriptVoice* foreignScript(char32_t c, const std::string& spacedLanguage)
{
    if (c < kScriptVoices[0].first)
        return nullptr;
    for (const ScriptVoice& s : kScriptVoices) {
        if (c >= s.first && c <= s.last) {
            const bool listed = std::strstr(s.languages, spacedLanguage.c_str());
            return listed == s.readers ? nullptr : &s;
        }
    }
    return nullptr;
}

// A stretch of the text and the voice it goes to; nullptr for the engine's own.
struct Stretch {
    std::string text;
    const char* voice = nullptr;
};

// The text in stretches: letters of a foreign script (with the blanks and
// marks between them) apart from the rest.
std::vector<Stretch> byScript(const std::string& utf8, const std::string& language)
{
    const std::u32string text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU32String();
    const std::string spacedLanguage = " " + language + " ";
    std::vector<Stretch> stretches;
    const auto add = [&stretches](std::u32string_view part, const char* voice) {
        if (part.empty())
            return;
        const QByteArray bytes = QString::fromUcs4(part.data(), qsizetype(part.size())).toUtf8();
        if (stretches.empty() || stretches.back().voice != voice)
            stretches.push_back(Stretch{std::string(), voice});
        stretches.back().text.append(bytes.constData(), std::size_t(bytes.size()));
    };
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size();) {
        const ScriptVoice* script = foreignScript(text[i], spacedLanguage);
        if (!script) {
            ++i;
            continue;
        }
        std::size_t end = i + 1, j = i + 1;
        while (j < text.size()) {
            const char32_t c = text[j];
            if (foreignScript(c, spacedLanguage) == script) {
                end = ++j;
            } else if (QChar::isSpace(c) || QChar::category(c) == QChar::Mark_NonSpacing ||
                       QChar::category(c) == QChar::Mark_SpacingCombining) {
                ++j;
            } else {
                break;
            }
        }
        add(std::u32string_view(text).substr(from, i - from), nullptr);
        add(std::u32string_view(text).substr(i, end - i), script->voice);
        from = i = end;
    }
    add(std::u32string_view(text).substr(from), nullptr);
    return stretches;
}

// A digit, an apostrophe and a letter ("3'Ա", and "3'a" but in English,
// where it is "3's") make even a voice's own letters read freed or
// uninitialised memory; a blank after the apostrophe does not.
std::string apostropheApart(const std::string& utf8, bool english)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text[i], next = text[i + 1];
        const bool apostrophe = c == u'\'' || c == u'\u2019' || c == u'\u00B4' || c == u'\u2032';
        if (apostrophe && text[i - 1].isNumber() && next.isLetter() && (!english || next.unicode() >= 0x80))
            text.insert(i + 1, u' ');
    }
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// eSpeak marks capitals with a sound (1), by spelling (2), or by raising the
// pitch by the given number of Hz (3 and above).
int capitalsParameter(EspeakSettings::Capitals capitals)
{
    constexpr int kRaisedPitchHz = 20;
    switch (capitals) {
    case EspeakSettings::CapitalsSound:
        return 1;
    case EspeakSettings::CapitalsSpelled:
        return 2;
    case EspeakSettings::CapitalsPitch:
        return kRaisedPitchHz;
    case EspeakSettings::CapitalsNone:
        break;
    }
    return 0;
}

// Loads a voice unless it spoke last at this volume (loading costs
// milliseconds; a variant voice keeps some of its breath noise from the
// volume it was loaded with). Called with the engine mutex held.
bool selectVoice(const std::string& name, int volume)
{
    std::string& selected = selectedVoice();
    const std::string wanted = name + "@" + std::to_string(std::clamp(volume, 0, 100));
    if (selected == wanted)
        return true;
    if (espeak_ng_SetVoiceByName(name.c_str()) != ENS_OK) {
        // A failed switch can leave the engine half-switched: settle on a good voice.
        espeak_ng_SetVoiceByName("en");
        selected = "en";
        return false;
    }
    selected = wanted;
    return true;
}

} // namespace

EspeakEngine::EspeakEngine(std::string voiceName, int sampleRate)
    : m_voiceName(std::move(voiceName)), m_sampleRate(sampleRate)
{
}

std::vector<EspeakEngine::VoiceInfo> EspeakEngine::installedVoices()
{
    std::vector<VoiceInfo> voices;
    if (!initialize())
        return voices;
    std::lock_guard lock(engineMutex());
    namespace fs = std::filesystem;
    const std::string data = dataPath();
    std::error_code ec;
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        const espeak_VOICE* v = list[i];
        VoiceInfo info;
        info.identifier = v->identifier ? v->identifier : "";
        info.name = trimmed(v->name ? v->name : "");
        info.languages = languagesOf(v);
        if (info.identifier.empty() || info.name.empty() || info.languages.empty())
            continue;
        if (info.identifier.rfind("mb/", 0) == 0)
            continue;
        // A voice speaks only with its dictionary, named in its file or after its language.
        std::string dictionary = voiceFileValue(data + "/lang/" + info.identifier, "dictionary");
        if (dictionary.empty())
            dictionary = info.languages.front().substr(0, info.languages.front().find('-'));
        if (!fs::is_regular_file(data + "/" + dictionary + "_dict", ec))
            continue;
        voices.push_back(std::move(info));
    }
    for (VoiceInfo& info : mbrolaVoices(data))
        voices.push_back(std::move(info));
    return voices;
}

bool EspeakEngine::hasVariant(const std::string& variant)
{
    if (!initialize())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(dataPath() + "/voices/!v/" + variant, ec);
}

HRESULT EspeakEngine::speak(const std::string& utf8, const Prosody& prosody, const PcmSink& sink)
{
    // No espeakSSML and no espeakPHONEMES: "<" and "[[" are text like any other.
    return synthesize(cleanText(utf8), 0, prosody, sink);
}

HRESULT EspeakEngine::speakRuns(const std::vector<SpeechRun>& runs, const Prosody& prosody,
                                const PcmSink& sink)
{
    std::vector<QByteArray> mnemonics;
    bool phonemes = false;
    for (const SpeechRun& run : runs) {
        mnemonics.push_back(run.kind == SpeechRun::Phonemes
                                ? PhoneConvert::toEspeakPhonemes(
                                      QString::fromUtf8(run.utf8.data(), qsizetype(run.utf8.size())))
                                      .toUtf8()
                                : QByteArray());
        phonemes = phonemes || !mnemonics.back().isEmpty();
    }
    // Without phonemes the text goes as speak() gives it.
    std::string text;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].kind == SpeechRun::Text) {
            text += phonemes ? withoutPhonemeOpeners(cleanText(runs[i].utf8)) : cleanText(runs[i].utf8);
        } else if (!mnemonics[i].isEmpty()) {
            // A blank keeps a bracket of the text before from joining ours.
            if (!text.empty() && text.back() == '[')
                text += ' ';
            text.append(mnemonics[i].constData(), std::size_t(mnemonics[i].size()));
        }
    }
    return synthesize(text, phonemes ? espeakPHONEMES : 0, prosody, sink);
}

HRESULT EspeakEngine::synthesize(const std::string& text, unsigned flags, const Prosody& prosody,
                                 const PcmSink& sink)
{
    if (!initialize())
        return SPERR_ENGINE_RESPONSE_INVALID;

    // eSpeak's rate stops at 80 words per minute (about half speed): slower
    // speech is stretched after synthesis.
    constexpr double kNormalWpm = espeakRATE_NORMAL;
    constexpr double kSlowestWpm = espeakRATE_MINIMUM;
    const double speed = speedForRate(prosody.rate);
    const int wpm = std::max(int(std::lround(kNormalWpm * speed)), int(kSlowestWpm));
    std::unique_ptr<TimeStretch> stretch;
    if (kNormalWpm * speed < kSlowestWpm - 0.5)
        stretch = std::make_unique<TimeStretch>(m_sampleRate, float(kNormalWpm * speed / kSlowestWpm));

    std::lock_guard lock(engineMutex());
    const EngineSettingsPtr settings =
        prosody.engineSettings ? prosody.engineSettings : EngineSettings::current();
    const EspeakSettings user = settings->espeak.bounded();
    const std::size_t plus = m_voiceName.find('+');
    const std::string variant = plus == std::string::npos ? std::string() : m_voiceName.substr(plus);

    Synthesis synthesis;
    synthesis.sink = &sink;
    synthesis.stretch = stretch.get();
    espeak_ng_STATUS status = ENS_OK;
    const std::string language = languageOf(m_voiceName);
    for (const Stretch& part : byScript(text, language)) {
        if (!selectVoice(part.voice ? part.voice + variant : m_voiceName, prosody.volume)) {
            if (!part.voice)
                return SPERR_ENGINE_RESPONSE_INVALID;
            continue; // never the letters to a voice that does not read them
        }
        espeak_ng_SetParameter(espeakRATE, wpm, 0);
        // 100 is eSpeak's normal level and already peaks near full scale.
        espeak_ng_SetParameter(espeakVOLUME, std::clamp(prosody.volume, 0, 100), 0);
        espeak_ng_SetParameter(espeakPITCH, 50 + 5 * std::clamp(prosody.pitch, -10, 10), 0);
        espeak_ng_SetParameter(espeakRANGE, user.pitchRange, 0);
        espeak_ng_SetParameter(espeakCAPITALS, capitalsParameter(user.capitals), 0);
        espeak_ng_SetParameter(espeakWORDGAP, user.wordGap, 0);
        espeak_ng_SetParameter(espeakPUNCTUATION, prosody.punctuation ? espeakPUNCT_ALL : espeakPUNCT_NONE,
                               0);
        const std::string said = apostropheApart(
            part.text, part.voice ? std::strcmp(part.voice, "gmw/en") == 0 : language == "en");
        g_synthesis = &synthesis;
        status = espeak_ng_Synthesize(said.c_str(), said.size() + 1, 0, POS_CHARACTER, 0,
                                      espeakCHARS_UTF8 | flags, nullptr, nullptr);
        g_synthesis = nullptr;
        if (synthesis.cancelled || status != ENS_OK)
            break;
    }
    if (synthesis.cancelled)
        return S_FALSE;
    if (status != ENS_OK)
        return SPERR_ENGINE_RESPONSE_INVALID;
    if (stretch) {
        try {
            if (!stretch->flush(sink))
                return S_FALSE;
        } catch (...) {
            return S_FALSE;
        }
    }
    return S_OK;
}
