// orvel-cli: one reading without a window, as the window's Run button does
// it, to the audio devices or into a WAV file; and the lists the voice
// settings offer.
#include "app/cli/LexiconCommand.h"
#include "app/cli/ReadingCommand.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "engine/File.h"
#include "engine/FormatCatalog.h"
#include "engine/Host.h"
#include "engine/ReadingSession.h"
#include "engine/RunChecks.h"
#include "engine/Voice.h"
#include "settings/Ini.h"
#include "settings/IniPaths.h"
#include "speech/SpFileStream.h"
#include "speech/SpVoice.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    g_interrupted = true;
}

const char* kUsage =
    "usage:\n"
    "  orvel-cli read TEXT [--settings FILE.ini] [--wav OUT.wav] [--voice DESCRIPTION] [--yes]\n"
    "  orvel-cli voices | outputs | formats\n"
    "  orvel-cli lexicon list | add | remove | import | export ... (orvel-cli lexicon --help)\n"
    "  orvel-cli reading TEXT... [--voice DESCRIPTION] [--file FILE] [--xml]\n"
    "\n"
    "read    reads TEXT as the window's Run button would with the settings file\n"
    "        (default: the program's default settings file); --wav writes OUT.wav\n"
    "        instead of speaking; --voice names the voice of every category the\n"
    "        settings leave without one; --yes answers Yes to the overwrite question.\n"
    "voices, outputs, formats list what the voice settings offer.\n"
    "lexicon lists and changes the user lexicon that every voice reads with.\n"
    "reading prints what a voice's engine is given for each line (orvel-cli reading --help).\n"
    "Exit code 0 on success, 1 on failure. Ctrl+C stops a reading; a WAV file stays valid.\n";

// Shows the state and progress on one line of standard error.
class ConsoleHost : public CEngineHost {
public:
    ConsoleHost(CVoice* engine, bool wav) : m_engine(engine), m_wav(wav), m_tty(isatty(STDERR_FILENO)) {}
    ~ConsoleHost() override { finish(); }

    void processPendingMessages() override
    {
        QCoreApplication::processEvents();
        if (g_interrupted.exchange(false))
            m_engine->Stop();
    }
    void repaintProgress() override { draw(); }
    void readingStateChanged(RunState state) override
    {
        m_state = runStateText(state);
        draw();
    }
    // The message is in the system code page, the terminal's character set.
    void textEncodingChosen(const std::string& message) override
    {
        finish();
        std::fprintf(stderr, "orvel-cli: %s\n", message.c_str());
    }
    void finish()
    {
        if (m_drawn)
            std::fputc('\n', stderr);
        m_drawn = false;
    }

private:
    void draw()
    {
        const CFileIn* in = m_engine->fileIn();
        if (!m_tty || !in || !m_engine->running())
            return;
        // Skipped lines pass by the million: redraw a few times a second at most.
        const auto now = std::chrono::steady_clock::now();
        if (m_drawn && now - m_lastDraw < std::chrono::milliseconds(100))
            return;
        m_lastDraw = now;
        const std::uint64_t size = in->FileSize;
        const unsigned percent =
            size ? unsigned(std::min<std::uint64_t>(m_engine->bytesConsumed() * 100 / size, 100)) : 0;
        char bar[31];
        const int filled = int(percent * 30 / 100);
        for (int i = 0; i < 30; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[30] = '\0';
        std::fprintf(stderr, "\r%-9s %3u%% %8u行目 [%s]",
                     m_state ? m_state : (m_wav ? "Writing" : "Speaking"), percent, in->LineCount, bar);
        std::fflush(stderr);
        m_drawn = true;
    }

    CVoice* m_engine;
    bool m_wav;
    bool m_tty;
    bool m_drawn = false;
    const char* m_state = nullptr;
    std::chrono::steady_clock::time_point m_lastDraw;
};

int listVoices(SpVoice* voice)
{
    SpObjectTokens tokens;
    SP_CHECK(voice->GetVoices(QString(), QString(), &tokens));
    for (const SpTokenPtr& t : tokens.items()) {
        QString description, language, gender, vendor;
        SP_CHECK(t->GetDescription(0, &description));
        SP_CHECK(t->GetAttribute(QStringLiteral("Language"), &language));
        SP_CHECK(t->GetAttribute(QStringLiteral("Gender"), &gender));
        SP_CHECK(t->GetAttribute(QStringLiteral("Vendor"), &vendor));
        std::printf("%s\tLanguage=%s\tGender=%s\tVendor=%s\n", qPrintable(description), qPrintable(language),
                    qPrintable(gender), qPrintable(vendor));
    }
    return 0;
}

int listOutputs(SpVoice* voice)
{
    SpObjectTokens tokens;
    SP_CHECK(voice->GetAudioOutputs(QString(), QString(), &tokens));
    SpTokenPtr current;
    SP_CHECK(voice->get_AudioOutput(&current));
    for (const SpTokenPtr& t : tokens.items()) {
        QString description;
        SP_CHECK(t->GetDescription(0, &description));
        std::printf("%s%s\n", qPrintable(description),
                    current && current->Id() == t->Id() ? "\t(default)" : "");
    }
    if (tokens.Count() == 0)
        std::fprintf(stderr, "no sound server is reachable\n");
    return 0;
}

int listFormats(SpVoice* voice)
{
    const int current = FormatCatalog::currentType(voice);
    for (const FormatCatalog::Entry& e : FormatCatalog::entries())
        std::printf("%s%s\n", qPrintable(e.label), e.type == current ? "\t(default voice)" : "");
    return 0;
}

// Follows a message that carries a result code with the code's description.
void describe(int result)
{
    const std::string description = describeResult(HRESULT(result));
    std::fprintf(stderr, "orvel-cli: 0x%08X: %s\n", unsigned(result),
                 description.empty() ? "(no description)" : description.c_str());
}

struct ReadOptions {
    QString text;
    QString settings;
    QString wav;
    QString voice;
    bool yes = false;
};

// The settings file named, or the default one, with the command line's choices over it.
bool loadSettings(const ReadOptions& options, CIni* ini)
{
    const std::string programFolder = CodePage::fromQString(QCoreApplication::applicationDirPath());
    const std::string settings = options.settings.isEmpty()
                                     ? defaultIniPathFor(programFolder)
                                     : CodePage::fromQString(QFileInfo(options.settings).absoluteFilePath());
    if (!options.settings.isEmpty() && !QFileInfo::exists(options.settings)) {
        std::fprintf(stderr, "orvel-cli: %s: no such settings file\n", qPrintable(options.settings));
        return false;
    }
    if (QFileInfo::exists(CodePage::toQString(settings)) && !ini->ReadIni(settings))
        return false;
    ini->IN_TEXT = CodePage::fromQString(options.text);
    ini->WAV_OUT = options.wav.isEmpty() ? 0 : 1;
    if (!options.wav.isEmpty())
        ini->OUT_WAV = CodePage::fromQString(options.wav);
    if (!options.voice.isEmpty())
        for (int c = 1; c <= 4; ++c)
            if (ini->voiceOf(c).empty())
                ini->voiceOf(c) = CodePage::fromQString(options.voice);
    return true;
}

// Gives the four category voices their settings, as the voice settings dialog
// does at the window's start, and names the voices no engine offers.
bool configureVoices(ReadingSession& session, CIni& ini, CMsg* msg)
{
    try {
        session.fillLists();
    } catch (const SpError& e) {
        msg->Report(MSG_ERROR, e.text());
        return false;
    }
    for (int c = 1; c <= 4; ++c)
        if (!session.applyVoiceSettings(c, false))
            return false;
    for (int c = 1; c <= 4; ++c)
        if (!ini.voiceOf(c).empty() &&
            VoiceLists::find(session.lists().voices, CodePage::toQString(ini.voiceOf(c))) < 0)
            std::fprintf(stderr,
                         "orvel-cli: voice \"%s\" is not installed; category %d keeps the default voice\n",
                         CodePage::toUtf8(ini.voiceOf(c)).c_str(), c);
    return true;
}

bool checkRun(CIni* ini, CMsg* msg, const ReadingSession& session)
{
    const RunCheckResult check = checkBeforeRun(runCheckInputFromSettings(ini), ini, msg, session.voice(0),
                                                session.voice(1), [] { QCoreApplication::processEvents(); });
    if (!check.ok && (check.focus == RunCheckFocus::Button3 || check.focus == RunCheckFocus::Button4 ||
                      check.focus == RunCheckFocus::Button12 || check.focus == RunCheckFocus::Button13))
        std::fprintf(stderr, "orvel-cli: name the voices in the settings file, or pass --voice "
                             "(see: orvel-cli voices)\n");
    return check.ok;
}

int read(const ReadOptions& options)
{
    CStderrPresenter presenter(options.yes ? MSG_YES : MSG_NO);
    CMsg msg(&presenter);
    CIni ini(&msg);
    if (!loadSettings(options, &ini))
        return 1;
    ReadingSession session(&ini, &msg);
    if (!session.create())
        return 1;
    ConsoleHost host(session.engine(), ini.WAV_OUT);
    session.engine()->setHost(&host);
    // The progress line ends before an engine failure is reported.
    session.setEndStreamHandler([&session, &host] {
        int result = 0;
        if (session.reportEndStream([&host] { host.finish(); }, &result))
            describe(result);
    });
    if (!configureVoices(session, ini, &msg) || !checkRun(&ini, &msg, session))
        return 1;

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const bool ok = session.run();
    host.finish();
    // Let the last end-of-stream events be reported.
    QCoreApplication::processEvents();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Only a file this reading opened and wrote; a failed one keeps what it wrote before the failure.
    const SpFileStream::WrittenFile written = session.fileStream()->lastWritten();
    if (ini.WAV_OUT && !written.path.isEmpty() && QFileInfo::exists(written.path)) {
        const double bytesPerSecond = double(SpAudioFormat::samplesPerSec(written.formatType)) *
                                      SpAudioFormat::channels(written.formatType) *
                                      SpAudioFormat::bitsPerSample(written.formatType) / 8;
        std::fprintf(stderr, "orvel-cli: wrote %s (%.1f s)\n",
                     qPrintable(QFileInfo(written.path).absoluteFilePath()),
                     double(written.dataBytes) / bytesPerSecond);
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    CodePage::initFromLocale();
    QCoreApplication app(argc, argv);
    spSetEventDispatcher([&app](std::function<void()> call) {
        QMetaObject::invokeMethod(&app, std::move(call), Qt::QueuedConnection);
    });

    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == "-h" || args[0] == "--help") {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 1 : 0;
    }
    int code = 1;
    try {
        const QString command = args[0];
        if (command == "read") {
            ReadOptions options;
            for (int i = 1; i < args.size(); ++i) {
                const QString& a = args[i];
                const bool hasValue = i + 1 < args.size();
                if (a == "--settings" && hasValue)
                    options.settings = args[++i];
                else if (a == "--wav" && hasValue)
                    options.wav = args[++i];
                else if (a == "--voice" && hasValue)
                    options.voice = args[++i];
                else if (a == "--yes")
                    options.yes = true;
                else if (options.text.isEmpty() && !a.startsWith("--"))
                    options.text = a;
                else {
                    std::fprintf(stderr, "orvel-cli: unexpected argument %s\n%s", qPrintable(a), kUsage);
                    return 1;
                }
            }
            if (options.text.isEmpty()) {
                std::fputs(kUsage, stderr);
                return 1;
            }
            code = read(options);
        } else if (command == "voices" || command == "outputs" || command == "formats") {
            std::unique_ptr<SpVoice> voice;
            if (Failed(SpVoice::create(&voice))) {
                std::fprintf(stderr, "orvel-cli: no speech engine could be started\n");
                return 1;
            }
            code = command == "voices"    ? listVoices(voice.get())
                   : command == "outputs" ? listOutputs(voice.get())
                                          : listFormats(voice.get());
        } else if (command == "lexicon") {
            code = lexiconCommand(args.mid(1));
        } else if (command == "reading") {
            code = readingCommand(args.mid(1));
        } else {
            std::fprintf(stderr, "orvel-cli: unknown command %s\n%s", qPrintable(command), kUsage);
        }
    } catch (const SpError& e) {
        std::fprintf(stderr, "orvel-cli: %s\n", CodePage::toUtf8(e.text()).c_str());
        code = 1;
    }
    spSetEventDispatcher(nullptr);
    return code;
}
