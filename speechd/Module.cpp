// SPDX-License-Identifier: GPL-3.0-or-later
#include "speechd/Module.h"

#include "speech/platform/VoiceCatalog.h"
#include "speechd/CharReadings.h"
#include "speechd/Protocol.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

// The whole string has to be a number: std::from_chars skips no blanks and takes no plus sign, so
// "", " 5", "+5" and "12x" all fail. In the last case *value already holds 12, so callers must
// test the result before using it.
bool parseInt(const std::string& text, int* value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

// speech-dispatcher's -100..100 on Orvel's -10..10.
int tenth(int value)
{
    // Dividing by 10.0 keeps the fraction for lround, which rounds halves away from zero: 25 gives
    // 3 and -25 gives -3, where integer division would give 2 and -2.
    return std::clamp(int(std::lround(value / 10.0)), -10, 10);
}

bool isJapanese(const SpTokenPtr& voice)
{
    return SdVoices::languageOf(voice).startsWith(QLatin1String("ja"));
}

// The ampersand goes first; replaced later, it would escape the entities just written and turn "<"
// into "&amp;lt;".
QString escapedXml(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

} // namespace

// The speaker is handed a module that is still being built, so it may keep the reference but must
// not call back from its own constructor.
SdModule::SdModule(int out, SpeakerSetup setup) : m_out(out), m_speaker(*this, std::move(setup)) {}

SdModule::~SdModule() = default;

// Returns false at the end of input or on a read error. A last line without a newline still counts
// as a line, and a carriage return stays in the text.
bool SdModule::readLine(std::FILE* in, std::string* line)
{
    char* buffer = nullptr;
    size_t capacity = 0;
    const ssize_t n = ::getline(&buffer, &capacity, in);
    if (n < 0) {
        // getline may have allocated the buffer even when it fails, so it is freed on this path
        // too.
        std::free(buffer);
        return false;
    }
    line->assign(buffer, size_t(n));
    std::free(buffer);
    if (!line->empty() && line->back() == '\n')
        line->pop_back();
    return true;
}

// Collects the data lines that follow a command. False means the input ended before the closing
// line; callers then return without a final reply, and the next readLine() in serve() ends the
// loop.
bool SdModule::readBlock(std::FILE* in, std::vector<std::string>* lines)
{
    lines->clear();
    std::string line;
    while (readLine(in, &line)) {
        // The end is tested on the raw line: once unstuffed, a line of data could look like the
        // closing one.
        if (SdProtocol::endsBlock(line))
            return true;
        lines->emplace_back(SdProtocol::unstuffLine(line));
    }
    return false;
}

// Replies and events share the descriptor: one writer at a time, whole messages.
void SdModule::send(const std::string& text)
{
    // Held until the whole text is out, since write() may take only part of it and another
    // thread's message could otherwise land in between.
    std::lock_guard lock(m_outMutex);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0 && m_outOk) {
        const ssize_t n = ::write(m_out, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Later calls skip the loop as well, so nothing more is written after a failure.
            m_outOk = false; // the server went away; the input's end follows
            break;
        }
        p += n;
        left -= size_t(n);
    }
}

// Speech is stopped here for both ways out of serve(), QUIT and the end of input; the result is 0
// either way.
int SdModule::run(std::FILE* in)
{
    serve(in);
    m_speaker.stop();
    return 0;
}

bool SdModule::serve(std::FILE* in)
{
    std::string line;
    while (readLine(in, &line)) {
        if (!dispatch(in, line))
            return false;
    }
    return true;
}

// Returns false only for QUIT. Commands with data read their block from the same stream, so the
// next line serve() sees is a command again.
bool SdModule::dispatch(std::FILE* in, const std::string& command)
{
    if (command == "INIT") {
        send("299-Orvel: " + std::to_string(VoiceCatalog::voices().size()) +
             " voices\n299 OK LOADED SUCCESSFULLY\n");
    } else if (command == "AUDIO") {
        onAudio(in);
    } else if (command == "SET") {
        onSet(in);
    } else if (command == "LOGLEVEL") {
        onLogLevel(in);
    } else if (command == "LIST VOICES") {
        send(SdVoices::listLines() + "200 OK VOICE LIST SENT\n");
    } else if (command == "SPEAK") {
        onSpeak(in, Kind::Speak);
    } else if (command == "CHAR") {
        onSpeak(in, Kind::Char);
    } else if (command == "KEY") {
        onSpeak(in, Kind::Key);
    } else if (command == "SOUND_ICON") {
        onSpeak(in, Kind::SoundIcon);
    } else if (command == "STOP") {
        m_speaker.stop(); // no reply: the message's end says it
    } else if (command == "PAUSE") {
        m_speaker.pause();
    } else if (command.rfind("DEBUG", 0) == 0 && (command.size() == 5 || command[5] == ' ')) {
        // "DEBUG OFF" and a bare "DEBUG" hold no " ON" and both switch debugging off.
        const bool on = command.find(" ON") != std::string::npos;
        QLoggingCategory::setFilterRules(on ? QStringLiteral("*.debug=true")
                                            : QStringLiteral("*.debug=false"));
        send(on ? "200 OK DEBUGGING ON\n" : "200 OK DEBUGGING OFF\n");
    } else if (command == "QUIT") {
        m_speaker.stop();
        send("210 OK QUIT\n");
        return false;
    } else {
        qWarning("sd_orvel: unknown command: %.80s", command.c_str());
        send("300 ERR UNKNOWN COMMAND\n");
    }
    return true;
}

void SdModule::onAudio(std::FILE* in)
{
    send("207 OK RECEIVING AUDIO SETTINGS\n");
    std::vector<std::string> lines;
    if (!readBlock(in, &lines))
        return;
    std::string method, sink;
    for (const std::string& l : lines) {
        // Split at the first '=', so a value may itself contain one.
        const size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = l.substr(0, eq), value = l.substr(eq + 1);
        if (name == "audio_output_method")
            method = value;
        else if (name == "audio_pulse_device" && value != "default" && value != "NULL")
            sink = value;
    }
    // The server plays what it is sent when it asks for that; otherwise the
    // module plays through Orvel's own output to the sound server.
    const bool server = method.empty() || method.rfind("server", 0) == 0;
    // A missing method counts as the server's. The sink is passed on in both cases, and is empty
    // when the device was absent, "default" or "NULL".
    m_speaker.setAudio(server ? Speaker::Audio::Server : Speaker::Audio::Module, sink);
    qInfo("sd_orvel: audio %s", server ? "sent to the server" : "played by the module");
    send("203 OK AUDIO INITIALIZED\n");
}

// Lines that don't parse are skipped and the reply is still 203. setFilterRules() replaces the
// rules set before, so the last of LOGLEVEL and DEBUG wins.
void SdModule::onLogLevel(std::FILE* in)
{
    send("207 OK RECEIVING LOGLEVEL SETTINGS\n");
    std::vector<std::string> lines;
    if (!readBlock(in, &lines))
        return;
    for (const std::string& l : lines) {
        int level = 0;
        if (l.rfind("log_level=", 0) == 0 && parseInt(l.substr(10), &level))
            QLoggingCategory::setFilterRules(level >= 5 ? QStringLiteral("*.debug=true")
                                                        : QStringLiteral("*.debug=false"));
    }
    send("203 OK LOGLEVEL SET\n");
}

void SdModule::onSet(std::FILE* in)
{
    send("203 OK RECEIVING SETTINGS\n");
    std::vector<std::string> lines;
    if (!readBlock(in, &lines))
        return;
    bool ok = true;
    // A bad line doesn't end the loop: the valid settings around it stay applied even when the
    // reply is 303.
    for (const std::string& l : lines) {
        const size_t eq = l.find('=');
        if (eq == std::string::npos || !applySetting(l.substr(0, eq), l.substr(eq + 1))) {
            qWarning("sd_orvel: a setting it cannot take: %.80s", l.c_str());
            ok = false;
        }
    }
    send(ok ? "203 OK SETTINGS RECEIVED\n" : "303 ERR NOT VALID SETTINGS\n");
}

// False only when one of the four numeric settings gets neither a number nor "NULL"; "NULL" keeps
// the present value.
bool SdModule::applySetting(const std::string& name, const std::string& value)
{
    int number = 0;
    const bool isNumber = parseInt(value, &number);
    if (name == "rate" || name == "pitch" || name == "volume" || name == "pitch_range") {
        if (!isNumber)
            return value == "NULL";
        // Clamping first keeps the volume within 0..100: -30 gives 70, -100 gives 0, and 0 or more
        // gives 100. A rate of 45 becomes 5.
        number = std::clamp(number, -100, 100);
        if (name == "rate")
            m_prosody.rate = tenth(number);
        else if (name == "pitch")
            m_prosody.pitch = tenth(number);
        else if (name == "volume") // 0 is the normal, full level; below it quieter
            m_prosody.volume = std::min(100, 100 + number);
        return true; // the engines have no pitch range of their own
    }
    // For the modes below, a value that isn't listed switches the mode off. The voice fields are
    // only stored; requestFor() resolves them for each message.
    const QString text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    if (name == "punctuation_mode")
        m_prosody.punctuation = value == "all" || value == "most";
    else if (name == "spelling_mode")
        m_spell = value == "on";
    else if (name == "cap_let_recogn")
        m_capitals = value == "spell" || value == "icon";
    else if (name == "voice")
        m_voice.voiceType = text;
    else if (name == "synthesis_voice")
        m_voice.synthesisVoice = text;
    else if (name == "language")
        m_voice.language = text;
    return true; // settings it has no use for are taken and left alone
}

SpeakRequest SdModule::requestFor(Kind kind, const QString& text) const
{
    SpeakRequest request;
    request.voice = SdVoices::resolve(m_voice, text);
    request.prosody = m_prosody;
    // Taken from the resolved voice, not the language setting, so the words suit the voice that
    // will say them.
    const bool japanese = isJapanese(request.voice);
    switch (kind) {
    case Kind::Speak:
        // The message goes in as markup, unescaped; the other kinds carry plain text and escape
        // it.
        request.ssml = m_spell ? QStringLiteral("<say-as interpret-as=\"characters\">") + text +
                                     QStringLiteral("</say-as>")
                               : text;
        break;
    case Kind::Char:
        request.parts = {{japanese
                              ? escapedXml(CharReadings::japaneseChar(text))
                              : QStringLiteral("<spell>") + escapedXml(text) + QStringLiteral("</spell>"),
                          QString()}};
        break;
    case Kind::Key:
        request.parts = {{escapedXml(CharReadings::keyText(text, japanese)), QString()}};
        break;
    case Kind::SoundIcon:
        // replace() edits in place, hence the copy: "trash_full" is said as "trash full".
        request.parts = {{escapedXml(QString(text).replace(QLatin1Char('_'), QLatin1Char(' '))), QString()}};
        break;
    }
    return request;
}

// Takes one message: prompt, data, checks, then a single final reply. Each failed check sends its
// own error and returns before speak() is reached.
void SdModule::onSpeak(std::FILE* in, Kind kind)
{
    send("202 OK SEND DATA\n");
    std::vector<std::string> lines;
    if (!readBlock(in, &lines))
        return;
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i)
        joined += (i ? "\n" : "") + lines[i];
    const QString text = QString::fromUtf8(joined.data(), qsizetype(joined.size()));
    // An empty block gets this error too, as the count must be exactly one.
    if (kind != Kind::Speak && lines.size() != 1) {
        send("305 DATA MORE THAN ONE LINE\n");
        return;
    }
    SpeakRequest request = requestFor(kind, text);
    if (kind == Kind::SoundIcon && m_speaker.audio() == Speaker::Audio::Server)
        request.icon = text;
    // The reply goes first: no event of the message may come before it.
    if (m_speaker.busy()) {
        // A message that comes while another is being spoken is refused, not queued.
        send("301 ERROR CANT SPEAK\n");
        return;
    }
    // The protocol's failure reply: the server logs it, where a stop event
    // would pass for a message cut short by a client.
    if (!m_speaker.soundReady(request.voice)) {
        send("401 ERROR NO SOUND OUTPUT\n");
        return;
    }
    send("200 OK SPEAKING\n");
    m_speaker.speak(std::move(request));
}

void SdModule::begin()
{
    send("701 BEGIN\n");
}

// A newline in the name would break the reply into an extra line, so it is removed.
void SdModule::mark(const QString& name)
{
    send("700-" + QString(name).remove(QLatin1Char('\n')).toStdString() + "\n700 INDEX MARK\n");
}

void SdModule::audio(const std::int16_t* samples, std::size_t count, int sampleRate)
{
    // Sent in one call, so no reply can fall inside the block.
    send(SdProtocol::audioBlock(samples, count, sampleRate));
}

void SdModule::icon(const QString& name)
{
    send("706-" + QString(name).remove(QLatin1Char('\n')).toStdString() + "\n706 ICON\n");
}

void SdModule::finish(Ending ending)
{
    send(ending == Ending::End ? "702 END\n" : ending == Ending::Stop ? "703 STOP\n" : "704 PAUSE\n");
}
