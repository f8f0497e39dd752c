// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/EspeakEngine.h"

#include "speech/engines/EngineSettings.h"

#include "speech/core/PhoneConvert.h"
#include "speech/engines/TimeStretch.h"

#include <QString>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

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
    // Loading a voice costs milliseconds: reload only when another voice, or
    // this one at another volume, spoke last (a variant voice keeps some of
    // its breath noise from the volume it was loaded with).
    std::string& selected = selectedVoice();
    const std::string wanted = m_voiceName + "@" + std::to_string(std::clamp(prosody.volume, 0, 100));
    if (selected != wanted) {
        if (espeak_ng_SetVoiceByName(m_voiceName.c_str()) != ENS_OK) {
            // A failed switch can leave the engine half-switched: settle on a good voice.
            espeak_ng_SetVoiceByName("en");
            selected = "en";
            return SPERR_ENGINE_RESPONSE_INVALID;
        }
        selected = wanted;
    }
    espeak_ng_SetParameter(espeakRATE, wpm, 0);
    // 100 is eSpeak's normal level and already peaks near full scale.
    espeak_ng_SetParameter(espeakVOLUME, std::clamp(prosody.volume, 0, 100), 0);
    espeak_ng_SetParameter(espeakPITCH, 50 + 5 * std::clamp(prosody.pitch, -10, 10), 0);
    const EngineSettingsPtr settings =
        prosody.engineSettings ? prosody.engineSettings : EngineSettings::current();
    const EspeakSettings user = settings->espeak.bounded();
    espeak_ng_SetParameter(espeakRANGE, user.pitchRange, 0);
    espeak_ng_SetParameter(espeakCAPITALS, capitalsParameter(user.capitals), 0);
    espeak_ng_SetParameter(espeakWORDGAP, user.wordGap, 0);
    espeak_ng_SetParameter(espeakPUNCTUATION, prosody.punctuation ? espeakPUNCT_ALL : espeakPUNCT_NONE, 0);

    Synthesis synthesis;
    synthesis.sink = &sink;
    synthesis.stretch = stretch.get();
    g_synthesis = &synthesis;
    const espeak_ng_STATUS status = espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                         espeakCHARS_UTF8 | flags, nullptr, nullptr);
    g_synthesis = nullptr;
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
