// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/engines/FliteEngine.h"

#include "speech/core/PhoneConvert.h"
#include "speech/engines/TimeStretch.h"

#include <QString>

#include <flite/flite.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

// A voice's library is opened when the voice first speaks. Linked into the
// program, the voices' data (over a hundred thousand relocations) cost every
// start some 20 ms and 10 MB, readings with eSpeak NG alone too. The library
// stays loaded: the voice points into it.
cst_voice* registerVoice(const char* library, const char* function)
{
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    using Register = cst_voice* (*)(const char*);
    const auto enter = reinterpret_cast<Register>(::dlsym(handle, function));
    return enter ? enter(nullptr) : nullptr;
}

struct Synthesis {
    const PcmSink* sink = nullptr;
    TimeStretch* shift = nullptr;
    int volume = 100;
    bool cancelled = false;
    std::vector<std::int16_t> scaled;
};

int streamChunk(const cst_wave* wave, int start, int size, int, cst_audio_streaming_info* info)
{
    auto* s = static_cast<Synthesis*>(info->userdata);
    if (!s || s->cancelled)
        return CST_AUDIO_STREAM_STOP;
    if (size <= 0)
        return CST_AUDIO_STREAM_CONT;
    const std::int16_t* samples = wave->samples + start;
    // Flite's "gain" feature does nothing; only ever scale down, so nothing clips.
    if (s->volume < 100) {
        s->scaled.resize(std::size_t(size));
        for (int i = 0; i < size; ++i)
            s->scaled[std::size_t(i)] = std::int16_t(samples[i] * s->volume / 100);
        samples = s->scaled.data();
    }
    // An exception must not unwind through the library's C frames.
    try {
        s->cancelled = s->shift ? !s->shift->write(samples, std::size_t(size), *s->sink)
                                : !(*s->sink)(samples, std::size_t(size));
    } catch (...) {
        s->cancelled = true;
    }
    return s->cancelled ? CST_AUDIO_STREAM_STOP : CST_AUDIO_STREAM_CONT;
}

// Runs one synthesis with cst_errjmp set, so a library error comes back here
// instead of ending the process. Only trivial locals live across setjmp.
// `addenda` (or nullptr) stands in for the lexicon's own list during the call.
bool guardedSynthesis(cst_voice* voice, const char* text, float stretch, float f0, cst_lexicon* lexicon,
                      char*** addenda, Synthesis* synthesis)
{
    jmp_buf trap;
    jmp_buf* const previous = cst_errjmp;
    volatile bool ok = false;
    char*** const ownAddenda = lexicon ? lexicon->addenda : nullptr;
    if (lexicon && addenda)
        lexicon->addenda = addenda;
    cst_errjmp = &trap;
    if (setjmp(trap) == 0) {
        feat_set_float(voice->features, "duration_stretch", stretch);
        if (f0 > 0)
            feat_set_float(voice->features, "int_f0_target_mean", f0);
        else if (feat_present(voice->features, "int_f0_target_mean"))
            feat_remove(voice->features, "int_f0_target_mean");
        cst_audio_streaming_info* info = new_audio_streaming_info();
        info->asc = streamChunk;
        info->userdata = synthesis;
        feat_set(voice->features, "streaming_info", audio_streaming_info_val(info));
        cst_wave* wave = flite_text_to_wave(text, voice);
        if (wave)
            delete_wave(wave);
        ok = true;
    }
    if (setjmp(trap) == 0) {
        // The stream info points into our stack: never leave it behind.
        if (feat_present(voice->features, "streaming_info"))
            feat_remove(voice->features, "streaming_info");
    }
    // Nor the entries of this call: the lexicon is shared by every voice.
    if (lexicon && addenda)
        lexicon->addenda = ownAddenda;
    cst_errjmp = previous;
    return ok;
}

struct PunctuationName {
    char32_t c;
    const char* name;
};
constexpr PunctuationName kPunctuationNames[] = {
    {'!', "exclamation mark"},
    {'"', "quote"},
    {'#', "number sign"},
    {'$', "dollar"},
    {'%', "percent"},
    {'&', "ampersand"},
    {'\'', "apostrophe"},
    {'(', "left paren"},
    {')', "right paren"},
    {'*', "star"},
    {'+', "plus"},
    {',', "comma"},
    {'-', "dash"},
    {'.', "period"},
    {'/', "slash"},
    {':', "colon"},
    {';', "semicolon"},
    {'<', "less than"},
    {'=', "equals"},
    {'>', "greater than"},
    {'?', "question mark"},
    {'@', "at"},
    {'[', "left bracket"},
    {'\\', "backslash"},
    {']', "right bracket"},
    {'^', "caret"},
    {'_', "underscore"},
    {'`', "back quote"},
    {'{', "left brace"},
    {'|', "vertical bar"},
    {'}', "right brace"},
    {'~', "tilde"},
};

// Flite has no punctuation mode: name the marks in the text itself, keeping
// the phrase-ending ones so the pauses stay.
QString withPunctuationNames(const QString& text)
{
    QString out;
    for (QChar c : text) {
        const PunctuationName* found = nullptr;
        for (const PunctuationName& p : kPunctuationNames) {
            if (c.unicode() == p.c)
                found = &p;
        }
        if (!found) {
            out += c;
            continue;
        }
        out += QLatin1Char(' ') + QLatin1String(found->name);
        if (QStringLiteral(",.;:?!").contains(c))
            out += c;
        out += QLatin1Char(' ');
    }
    return out;
}

// Flite builds the whole wave of a text before it lets go of it: a long text
// is given a few sentences at a time, so that memory stays small. Short texts,
// the usual lines, go in whole and sound exactly as before.
std::vector<std::string> textParts(const QByteArray& text)
{
    constexpr qsizetype kWhole = 4096;     // texts up to this go in whole
    constexpr qsizetype kSentences = 1024; // a part ends at the first sentence end past this
    constexpr qsizetype kHardLimit = 8192; // or at a blank, or anywhere but inside a character
    std::vector<std::string> parts;
    if (text.size() <= kWhole) {
        parts.emplace_back(text.constData(), std::size_t(text.size()));
        return parts;
    }
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.size();
        if (end - start > kSentences) {
            qsizetype cut = -1, blank = -1;
            const qsizetype last = std::min(text.size() - 1, start + kHardLimit);
            for (qsizetype i = start + kSentences; i < last && cut < 0; ++i) {
                const char c = text[i];
                if ((c == '.' || c == '!' || c == '?') && isBlank(text[i + 1]))
                    cut = i + 1;
                else if (blank < 0 && isBlank(c))
                    blank = i;
            }
            if (cut < 0)
                cut = blank;
            if (cut < 0 && last < text.size() - 1) {
                cut = last;
                while (cut > start && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
                    --cut;
            }
            if (cut > start)
                end = cut;
        }
        parts.emplace_back(text.constData() + start, std::size_t(end - start));
        start = end;
    }
    return parts;
}

} // namespace

// Lexicon entries for one call, as Flite's addenda hold them: "0" (any part
// of speech) and the word, then its phones, each list ended by a null.
struct FliteEngine::Addenda {
    std::vector<std::vector<std::string>> entries;

    // The entries in front of the lexicon's own; valid while both live.
    std::vector<char**> table(char** const* own, std::vector<std::vector<char*>>* rows) const
    {
        rows->clear();
        for (const std::vector<std::string>& entry : entries) {
            std::vector<char*> row;
            for (const std::string& field : entry)
                row.push_back(const_cast<char*>(field.c_str()));
            row.push_back(nullptr);
            rows->push_back(std::move(row));
        }
        std::vector<char**> out;
        for (std::vector<char*>& row : *rows)
            out.push_back(row.data());
        for (; own && *own; ++own)
            out.push_back(*own);
        out.push_back(nullptr);
        return out;
    }
};

FliteEngine::FliteEngine(Voice voice) : m_voice(voice) {}

const char* FliteEngine::voiceName(Voice voice)
{
    switch (voice) {
    case Slt:
        return "slt";
    case Rms:
        return "rms";
    case Awb:
        return "awb";
    case Kal:
        return "kal";
    case Kal16:
        return "kal16";
    }
    return "";
}

int FliteEngine::sampleRate() const
{
    return m_voice == Kal ? 8000 : 16000;
}

bool FliteEngine::load()
{
    if (m_cst)
        return true;
    jmp_buf trap;
    jmp_buf* const previous = cst_errjmp;
    cst_voice* volatile voice = nullptr;
    cst_lexicon* volatile lexicon = nullptr;
    cst_errjmp = &trap;
    if (setjmp(trap) == 0) {
        flite_init();
        switch (m_voice) {
        case Slt:
            voice = registerVoice("libflite_cmu_us_slt.so.1", "register_cmu_us_slt");
            break;
        case Rms:
            voice = registerVoice("libflite_cmu_us_rms.so.1", "register_cmu_us_rms");
            break;
        case Awb:
            voice = registerVoice("libflite_cmu_us_awb.so.1", "register_cmu_us_awb");
            break;
        case Kal:
            voice = registerVoice("libflite_cmu_us_kal.so.1", "register_cmu_us_kal");
            break;
        case Kal16:
            voice = registerVoice("libflite_cmu_us_kal16.so.1", "register_cmu_us_kal16");
            break;
        }
        if (voice && feat_present(voice->features, "lexicon"))
            lexicon = val_lexicon(feat_val(voice->features, "lexicon"));
    }
    cst_errjmp = previous;
    if (!voice)
        return false;
    m_cst = voice;
    m_lexicon = lexicon;
    // The clustergen voices (slt, rms, awb) carry no target mean; these are
    // their measured median pitches.
    m_hasF0Feature = feat_present(voice->features, "int_f0_target_mean");
    const float measured = m_voice == Slt ? 165.f : m_voice == Rms ? 104.f : 125.f;
    m_naturalF0 =
        m_hasF0Feature ? get_param_float(voice->features, "int_f0_target_mean", measured) : measured;
    m_naturalStretch = get_param_float(voice->features, "duration_stretch", 1.f);
    return true;
}

HRESULT FliteEngine::speak(const std::string& utf8, const Prosody& prosody, const PcmSink& sink)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (prosody.punctuation)
        text = withPunctuationNames(text);
    return synthesize(text, nullptr, prosody, sink);
}

HRESULT FliteEngine::speakRuns(const std::vector<SpeechRun>& runs, const Prosody& prosody,
                               const PcmSink& sink)
{
    std::vector<QString> texts;
    QString all;
    for (const SpeechRun& run : runs) {
        texts.push_back(QString::fromUtf8(run.utf8.data(), qsizetype(run.utf8.size())));
        if (run.kind == SpeechRun::Text)
            all += texts.back().toLower() + u' ';
    }
    // The made-up words must not stand in the text itself.
    QString stem = QStringLiteral("zqxorvel");
    while (all.contains(stem))
        stem += u'q';

    Addenda addenda;
    QString text;
    bool afterWord = false;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].kind == SpeechRun::Text) {
            // The text must not run into a made-up word before it.
            if (afterWord && !texts[r].isEmpty() && texts[r].front().isLetterOrNumber())
                text += u' ';
            text += prosody.punctuation ? withPunctuationNames(texts[r]) : texts[r];
            afterWord = false;
            continue;
        }
        for (const PhoneConvert::CmuWord& word : PhoneConvert::toCmuWords(texts[r])) {
            // Letters only, so that the tokenizer keeps it one word: a, b, ..., z, ba, ...
            QString name = stem;
            for (std::size_t n = addenda.entries.size();; n = n / 26 - 1) {
                name.insert(stem.size(), QChar(char16_t(u'a' + n % 26)));
                if (n < 26)
                    break;
            }
            std::vector<std::string> entry{"0" + name.toStdString()};
            for (const QString& phone : word.phones)
                entry.push_back(phone.toStdString());
            addenda.entries.push_back(std::move(entry));
            if (!text.isEmpty() && !text.back().isSpace())
                text += u' ';
            text += name + word.after;
            afterWord = true;
        }
    }
    return synthesize(text, addenda.entries.empty() ? nullptr : &addenda, prosody, sink);
}

HRESULT FliteEngine::synthesize(QString text, const Addenda* addenda, const Prosody& prosody,
                                const PcmSink& sink)
{
    const QByteArray bytes = text.toUtf8();

    std::lock_guard lock(fliteLibraryMutex());
    if (!load())
        return SPERR_ENGINE_RESPONSE_INVALID;
    // duration_stretch is linear in duration; a factor of 2^0.065 per pitch
    // step spans the same range as eSpeak's pitch scale.
    const double speed = speedForRate(prosody.rate);
    const float stretch = float(m_naturalStretch / speed);
    const int pitch = std::clamp(prosody.pitch, -10, 10);
    const double pitchFactor = std::exp2(0.065 * pitch);
    float f0 = 0;
    if (pitch != 0 || m_hasF0Feature)
        f0 = float(m_naturalF0 * pitchFactor);
    // rms ignores every pitch feature: shift its output instead.
    std::unique_ptr<TimeStretch> shift;
    if (m_voice == Rms && pitch != 0)
        shift = std::make_unique<TimeStretch>(sampleRate(), 1.f, float(pitchFactor));

    std::vector<std::vector<char*>> rows;
    std::vector<char**> table;
    if (addenda && m_lexicon)
        table = addenda->table(m_lexicon->addenda, &rows);

    Synthesis synthesis;
    synthesis.sink = &sink;
    synthesis.shift = shift.get();
    synthesis.volume = std::clamp(prosody.volume, 0, 100);
    bool ok = true;
    for (const std::string& part : textParts(bytes)) {
        ok = guardedSynthesis(m_cst, part.c_str(), stretch, f0, m_lexicon,
                              table.empty() ? nullptr : table.data(), &synthesis);
        if (!ok || synthesis.cancelled)
            break;
    }
    if (synthesis.cancelled)
        return S_FALSE;
    if (!ok)
        return SPERR_ENGINE_RESPONSE_INVALID;
    try {
        if (shift && !shift->flush(sink))
            return S_FALSE;
    } catch (...) {
        return S_FALSE;
    }
    return S_OK;
}
