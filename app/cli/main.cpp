// SPDX-License-Identifier: GPL-3.0-or-later
// orvel-cli: one reading without a window, as the window's Run button does
// it, to the audio devices or into a WAV file; and the lists the voice
// settings offer.
#include "app/cli/Console.h"
#include "app/cli/LexiconCommand.h"
#include "app/cli/ReadingCommand.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "reading/File.h"
#include "reading/FormatCatalog.h"
#include "reading/Host.h"
#include "reading/ReadingSession.h"
#include "reading/RunChecks.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "settings/IniPaths.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Runs the one command named on the command line and turns its result into the exit code. main
// prepares the code page and the event dispatcher, answers help requests and passes the remaining
// arguments on. For a reading, read lays the command line's choices over the settings, creates the
// session, attaches a ConsoleHost, gives the voices their settings, checks the run and starts it.
// g_interrupted links the signal handler to the reading: the handler sets it, and ConsoleHost
// picks it up when messages are next processed and stops the engine.
std::atomic<bool> g_interrupted{false};

// Just sets the flag, because a signal can arrive in the middle of any library call, where using
// Qt or the engine could deadlock.
void onInterrupt(int)
{
    g_interrupted = true;
}

using Console::message;
using Console::print;

// Printed on standard error for an empty command line or an unknown command, and as the help text
// when the first argument is not a command with its own usage below.
const char* kUsage =
    "usage:\n"
    "  orvel-cli read TEXT [--settings FILE.ini] [--out|--wav OUT.wav] [--voice DESCRIPTION]\n"
    "                      [--from-line N] [--yes] [--quality 1-5] [--subtitles srt|lrc|both]\n"
    "                      [--aozora on|off]\n"
    "  orvel-cli voices | outputs | formats\n"
    "  orvel-cli lexicon list | add | remove | import | export ... (orvel-cli lexicon --help)\n"
    "  orvel-cli reading TEXT... [--voice DESCRIPTION] [--file FILE] [--xml] [--aozora on|off]\n"
    "  orvel-cli --help | --version\n"
    "\n"
    "read    reads TEXT as the window's Run button would with the settings file\n"
    "        (default: the program's default settings file); --out (or --wav)\n"
    "        writes OUT.wav, .flac, .ogg, .opus or .mp3 instead of speaking; --voice names the voice of "
    "every category the\n"
    "        settings leave without one; --from-line N starts at line N; --yes\n"
    "        answers Yes to the overwrite question (orvel-cli read --help).\n"
    "voices, outputs, formats list what the voice settings offer.\n"
    "lexicon lists and changes the user lexicon that every voice reads with.\n"
    "reading prints what a voice's engine is given for each line (orvel-cli reading --help).\n"
    "Every command takes --help (its usage) and --version.\n"
    "\n"
    "Exit code 0 on success, 1 on failure or a wrong command line, 2 when a lexicon\n"
    "import left some lines out. Ctrl+C stops a reading with exit code 0; a WAV file\n"
    "stays valid, and the line reached is named for --from-line.\n";

// Also printed after a wrong option of read. The option names and ranges repeat what readOptionsOf
// and outputOptionOf accept, so a change there has to be made here too.
const char* kReadUsage =
    "usage:\n"
    "  orvel-cli read TEXT [--settings FILE.ini] [--out|--wav OUT.wav] [--voice DESCRIPTION]\n"
    "                      [--from-line N] [--yes] [--quality 1-5] [--subtitles srt|lrc|both]\n"
    "                      [--aozora on|off]\n"
    "\n"
    "Reads TEXT aloud, or into a WAV file, as the window's Run button would.\n"
    "--settings FILE.ini  the settings to read with (default: the program's\n"
    "                default settings file).\n"
    "--out OUT.wav   writes the reading into OUT.wav instead of speaking; the\n"
    "                extension chooses the type: .wav, .flac, .ogg (Vorbis), .opus\n"
    "                or .mp3. --wav is the same.\n"
    "--quality N     the quality of .ogg, .opus and .mp3 files: 1 (smallest) to 5\n"
    "                (best); 3 unless the settings file says otherwise.\n"
    "--subtitles srt|lrc|both  writes subtitles beside the audio file (same name,\n"
    "                extension .srt or .lrc), one cue for every line read.\n"
    "--voice DESCRIPTION  the voice of every category the settings leave without\n"
    "                one, as orvel-cli voices lists it.\n"
    "--from-line N   starts at line N (1 or more): the lines before it are passed\n"
    "                over and counted, so line numbers and progress stay right.\n"
    "--yes           answers Yes to the question whether to overwrite OUT.wav.\n"
    "--aozora on|off reads Aozora Bunko's ruby, notes and repeat marks as the text\n"
    "                means them, or as signs (default: the settings, else on).\n"
    "Ctrl+C stops the reading as the stop button does; a WAV file stays valid, and\n"
    "the line reached is named (\"N行目で中止しました\") to resume with --from-line N.\n"
    "Exit code 0 on success and after Ctrl+C, 1 on failure or a wrong command line.\n";

const char* kVoicesUsage = "usage:\n"
                           "  orvel-cli voices\n"
                           "\n"
                           "Lists the installed voices, one a line: the description (what --voice and\n"
                           "the settings file name a voice by), then its Language, Gender and Vendor.\n"
                           "Exit code 0 on success, 1 on failure.\n";

const char* kOutputsUsage = "usage:\n"
                            "  orvel-cli outputs\n"
                            "\n"
                            "Lists the audio outputs of the sound server, one a line; \"(default)\" marks\n"
                            "the one a voice plays to unless the settings name another.\n"
                            "Exit code 0 on success, 1 on failure.\n";

const char* kFormatsUsage = "usage:\n"
                            "  orvel-cli formats\n"
                            "\n"
                            "Lists the audio formats the voice settings offer, one a line; \"(default\n"
                            "voice)\" marks the format of the default voice.\n"
                            "Exit code 0 on success, 1 on failure.\n";

// Shows the state and progress on one line of standard error.
class ConsoleHost : public CEngineHost {
public:
    // The terminal test is made once. With standard error redirected, draw() writes nothing, so a
    // log holds messages but no progress lines.
    ConsoleHost(CVoice* engine, bool wav) : m_engine(engine), m_wav(wav), m_tty(isatty(STDERR_FILENO)) {}
    // Ends an open progress line when read leaves early or by an exception.
    ~ConsoleHost() override { finish(); }

    void processPendingMessages() override
    {
        QCoreApplication::processEvents();
        // exchange reads and clears the flag in one step, so a signal handled here calls Stop once
        // and a later one is noticed again. m_interrupted stays set for read, which asks after the
        // run.
        if (g_interrupted.exchange(false)) {
            m_interrupted = true;
            m_engine->Stop();
        }
    }
    void repaintProgress() override { draw(); }
    // Keeps the pointer that runStateText returns, not a copy of the text. The new state may
    // appear late, since draw() skips a call that comes too soon after the last one.
    void readingStateChanged(RunState state) override
    {
        m_state = runStateText(state);
        draw();
    }
    // The message is in the system code page, the terminal's character set.
    void textEncodingChosen(const std::string& message) override
    {
        // Without this the message would be appended to the progress line.
        finish();
        Console::message(CodePage::toQString(message));
    }
    // Does nothing when no progress line stands, so it may be called repeatedly. Clearing m_drawn
    // also lets the next draw() through without the 100 ms wait.
    void finish()
    {
        if (m_drawn)
            std::fputc('\n', stderr);
        m_drawn = false;
    }
    // Ctrl+C stopped the reading.
    bool interrupted() const { return m_interrupted; }

private:
    void draw()
    {
        const CFileIn* in = m_engine->fileIn();
        // The host can be called before a file is open or after the engine has stopped, when there
        // is no position to show.
        if (!m_tty || !in || !m_engine->running())
            return;
        // Skipped lines pass by the million: redraw a few times a second at most.
        const auto now = std::chrono::steady_clock::now();
        if (m_drawn && now - m_lastDraw < std::chrono::milliseconds(100))
            return;
        m_lastDraw = now;
        // Set at the first drawing and kept when finish() clears m_drawn, so a message in between
        // does not restart the elapsed time.
        if (!m_drawn && m_started == std::chrono::steady_clock::time_point())
            m_started = now;
        const std::uint64_t size = in->FileSize;
        // An empty file gives 0 instead of a division by zero, and the cap keeps the percentage at
        // 100 or below, which the bar's fixed length relies on.
        const double done = size ? std::min(double(m_engine->bytesConsumed()) / double(size), 1.0) : 0;
        const unsigned percent = unsigned(done * 100);
        char bar[31];
        // 50% fills 15 of the 30 places; 3% gives 90 / 100, which is 0, and the first mark appears
        // at 4%.
        const int filled = int(percent * 30 / 100);
        for (int i = 0; i < 30; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[30] = '\0';
        // The carriage return makes each drawing overwrite the last one. The state is padded to
        // nine columns so that a shorter word covers a longer one, and before the first reported
        // state the word follows from m_wav.
        QString line = QString::asprintf("\r%-9s %3u%% %8u行目 [%s]",
                                         m_state ? m_state : (m_wav ? "Writing" : "Speaking"), percent,
                                         in->LineCount, bar);
        // Into a file the reading runs faster than speech: how long it has taken and will take.
        if (m_wav) {
            // The time left assumes a steady pace: 30 s for a quarter of the file gives 30 * 0.75
            // / 0.25 = 90 s, shown as 1:30. Up to 0.5% the estimate would swing wildly, or divide
            // by zero, so dashes stand there. The spaces at the end cover what a longer time left
            // behind.
            const double elapsed = std::chrono::duration<double>(now - m_started).count();
            line += QStringLiteral(" 経過 ") + clock(elapsed) + QStringLiteral(" 残り ") +
                    (done > 0.005 ? clock(elapsed * (1 - done) / done) : QStringLiteral("--:--")) +
                    QStringLiteral("   ");
        }
        Console::progress(line);
        m_drawn = true;
    }
    // Rounds to whole seconds before splitting, so 59.6 becomes 1:00 and not 0:60; 3725 becomes
    // 1:02:05.
    static QString clock(double seconds)
    {
        const long s = long(seconds + 0.5);
        return s >= 3600 ? QString::asprintf("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60)
                         : QString::asprintf("%ld:%02ld", s / 60, s % 60);
    }

    CVoice* m_engine;
    bool m_wav;
    bool m_tty;
    bool m_drawn = false;
    bool m_interrupted = false;
    // Null until the engine reports its first state.
    const char* m_state = nullptr;
    std::chrono::steady_clock::time_point m_lastDraw;
    std::chrono::steady_clock::time_point m_started; // the first line drawn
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
        // The four values go into one arg() call, which fills the places in a single pass. With
        // chained calls, a "%2" inside a description would be taken for a place to fill.
        print(QStringLiteral("%1\tLanguage=%2\tGender=%3\tVendor=%4\n")
                  .arg(description, language, gender, vendor));
    }
    return 0;
}

int listOutputs(SpVoice* voice)
{
    SpObjectTokens tokens;
    SP_CHECK(voice->GetAudioOutputs(QString(), QString(), &tokens));
    // Stays empty when the voice has no output to name; then no line gets the mark.
    SpTokenPtr current;
    SP_CHECK(voice->get_AudioOutput(&current));
    for (const SpTokenPtr& t : tokens.items()) {
        QString description;
        SP_CHECK(t->GetDescription(0, &description));
        // Outputs are compared by Id because the list and the voice may hand out different token
        // objects for the same device.
        print(description +
              (current && current->Id() == t->Id() ? QStringLiteral("\t(default)\n") : QStringLiteral("\n")));
    }
    // Goes to standard error, so a script reading the list sees it empty; the exit code is still
    // 0.
    if (tokens.Count() == 0)
        print(QStringLiteral("no sound server is reachable\n"), stderr);
    return 0;
}

int listFormats(SpVoice* voice)
{
    // When the default voice's format is not among the entries, no line is marked.
    const int current = FormatCatalog::currentType(voice);
    for (const FormatCatalog::Entry& e : FormatCatalog::entries())
        print(e.label + (e.type == current ? QStringLiteral("\t(default voice)\n") : QStringLiteral("\n")));
    return 0;
}

// Follows a message that carries a result code with the code's description.
void describe(int result)
{
    // The code is printed as unsigned so that a negative value shows its eight hexadecimal digits:
    // -1 becomes 0xFFFFFFFF.
    const std::string description = describeResult(HRESULT(result));
    message(QString::asprintf("0x%08X: %s", unsigned(result),
                              description.empty() ? "(no description)" : description.c_str()));
}

// What the command line asked for, with defaults that mean "not given". For aozora and subtitles
// that has to be -1, since 0 is a real choice there; quality starts at 1, which leaves 0 free.
struct ReadOptions {
    QString text;
    QString settings;
    QString wav;
    QString voice;
    std::uint32_t fromLine = 1;
    bool yes = false;
    int aozora = -1;    // 0 off, 1 on, -1 as the settings say
    int quality = 0;    // 0: the settings file's
    int subtitles = -1; // -1: the settings file's
};

// The settings file named, or the default one, with the command line's choices over it.
bool loadSettings(const ReadOptions& options, CIni* ini)
{
    const std::string programFolder = CodePage::fromQString(QCoreApplication::applicationDirPath());
    // A settings path is made absolute, so it no longer depends on the current folder.
    const std::string settings = options.settings.isEmpty()
                                     ? defaultIniPathFor(programFolder)
                                     : CodePage::fromQString(QFileInfo(options.settings).absoluteFilePath());
    // A settings file named by the user must exist. The default one may be missing: the test below
    // then skips ReadIni and the values ini was created with stay.
    if (!options.settings.isEmpty() && !QFileInfo::exists(options.settings)) {
        message(options.settings + QStringLiteral(": no such settings file"));
        return false;
    }
    if (QFileInfo::exists(CodePage::toQString(settings)) && !ini->ReadIni(settings))
        return false;
    // These assignments come after ReadIni, which would otherwise replace the command line's
    // choices with the file's.
    ini->IN_TEXT = CodePage::fromQString(options.text);
    // Set in both cases: without --out the text is spoken, even when the settings file asks for a
    // WAV file.
    ini->WAV_OUT = options.wav.isEmpty() ? 0 : 1;
    if (!options.wav.isEmpty())
        ini->OUT_WAV = CodePage::fromQString(options.wav);
    if (options.aozora >= 0)
        ini->AOZORA = std::uint8_t(options.aozora);
    if (options.quality)
        ini->OUT_QUALITY = options.quality;
    if (options.subtitles >= 0)
        ini->SUBTITLES = options.subtitles;
    // Fills gaps and replaces nothing: if the file names a voice for category 1 alone, categories
    // 2 to 4 get the command line's voice and 1 keeps its own.
    if (!options.voice.isEmpty())
        for (int c = 1; c <= 4; ++c)
            if (ini->voiceOf(c).empty())
                ini->voiceOf(c) = CodePage::fromQString(options.voice);
    return true;
}

// Gives the four category voices their settings, as the voice settings dialog
// does at the window's start, and names the voices no engine offers. A voice
// the command line names must be there: the reading would not be the one asked for.
bool configureVoices(ReadingSession& session, CIni& ini, CMsg* msg, const QString& commandLineVoice)
{
    // The lists have to be filled first, because the searches below look through them.
    try {
        session.fillLists();
    } catch (const SpError& e) {
        msg->Report(MSG_ERROR, e.text());
        return false;
    }
    // find gives a negative index for a voice that is not listed. This test comes before the
    // settings are applied, so a mistyped --voice ends the command without touching the voices.
    if (!commandLineVoice.isEmpty() && VoiceLists::find(session.lists().voices, commandLineVoice) < 0) {
        message(QStringLiteral("voice \"%1\" is not installed; %2")
                    .arg(commandLineVoice, QLatin1String(Console::kVoicesHint)));
        print(QString::fromUtf8(kReadUsage), stderr);
        return false;
    }
    for (int c = 1; c <= 4; ++c)
        if (!session.applyVoiceSettings(c, false))
            return false;
    // A missing voice from the settings file is reported but does not end the reading, unlike one
    // from --voice.
    for (int c = 1; c <= 4; ++c)
        if (!ini.voiceOf(c).empty() &&
            VoiceLists::find(session.lists().voices, CodePage::toQString(ini.voiceOf(c))) < 0)
            message(QStringLiteral("voice \"%1\" is not installed; category %2 keeps the default voice")
                        .arg(CodePage::toQString(ini.voiceOf(c)))
                        .arg(c));
    return true;
}

// Runs the checks of the window's Run button, with the input taken from the settings instead of
// from the fields. checkBeforeRun gets msg for its reports; the line added here tells a command
// line user where a voice can be named.
bool checkRun(CIni* ini, CMsg* msg, const ReadingSession& session)
{
    const RunCheckResult check = checkBeforeRun(runCheckInputFromSettings(ini), ini, msg, session.voice(0),
                                                session.voice(1), [] { QCoreApplication::processEvents(); });
    const RunCheckSubject subject = check.subject;
    if (!check.ok && (subject == RunCheckSubject::BodyVoice || subject == RunCheckSubject::CommentVoice ||
                      subject == RunCheckSubject::LineNumberVoice || subject == RunCheckSubject::EofVoice))
        message(
            QStringLiteral("name the voices in the settings file, or pass --voice (see: orvel-cli voices)"));
    return check.ok;
}

// Performs one reading from settings to closing messages and returns the exit code. The objects
// are declared in order of dependence: each constructor is given what stands above it, and C++
// destroys them in reverse. The host needs the engine, so it can be made only after
// session.create() has succeeded.
int read(const ReadOptions& options)
{
    // Without --yes the questions are answered No, so an existing output file is not overwritten.
    Console::Presenter presenter(options.yes ? MSG_YES : MSG_NO);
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
        // Filled in by reportEndStream, and looked at only when that reports true.
        int result = 0;
        // A cause the message names already is not given twice.
        if (session.reportEndStream([&host] { host.finish(); }, &result) && failureCause(result).empty())
            describe(result);
    });
    // The order matters: the checks are given the session's voices, which configureVoices has to
    // set up first. Both report their own failures, so only the exit code is left to give.
    if (!configureVoices(session, ini, &msg, options.voice) || !checkRun(&ini, &msg, session))
        return 1;

    // Installed just before the run, as the flag is looked at only while the engine lets messages
    // be processed. Until then a signal ends the program in the usual way.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const bool ok = session.run(options.fromLine);
    host.finish();
    // Let the last end-of-stream events be reported.
    QCoreApplication::processEvents();
    // Nothing polls the flag any more, so the default action returns and Ctrl+C can end the
    // program again.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // 0 when no file was opened.
    const std::uint32_t reached = session.engine()->fileIn() ? session.engine()->fileIn()->LineCount : 0;
    if (host.interrupted()) {
        // The line under way when stopped, or the first one not yet reached, is where to go on.
        const std::uint32_t resume = std::max(reached, options.fromLine);
        message(QStringLiteral("%1行目で中止しました（--from-line %1 で続きから読めます）").arg(resume));
    } else if (ok && options.fromLine > 1 && reached < options.fromLine) {
        message(QStringLiteral("テキストは%1行で、%2行目はありません").arg(reached).arg(options.fromLine));
    }
    // Only a file this reading opened and wrote; a failed one keeps what it wrote before the failure.
    const SpFileStream::WrittenFile written = session.fileStream()->lastWritten();
    if (ini.WAV_OUT && !written.path.isEmpty() && QFileInfo::exists(written.path)) {
        // The duration follows from the sample format: 22050 samples of 16 bits on one channel
        // make 44100 bytes a second, so 441000 bytes are 10.0 s. Working in double keeps the
        // fraction.
        const double bytesPerSecond = double(SpAudioFormat::samplesPerSec(written.formatType)) *
                                      SpAudioFormat::channels(written.formatType) *
                                      SpAudioFormat::bitsPerSample(written.formatType) / 8;
        message(QStringLiteral("wrote %1 (%2 s)")
                    .arg(QFileInfo(written.path).absoluteFilePath())
                    .arg(double(written.dataBytes) / bytesPerSecond, 0, 'f', 1));
    }
    // The exit code follows run() alone; an interruption or a missing start line adds a message
    // but does not change it.
    return ok ? 0 : 1;
}

// The command line in the locale's character set, as every other text of the program.
QStringList argumentsOf(int argc, char** argv)
{
    QStringList args;
    // Starts at 1 to leave out the program name. The code page must be set before this, as main
    // does.
    for (int i = 1; i < argc; ++i)
        args << CodePage::toQString(argv[i]);
    return args;
}

// --quality and --subtitles; false after a wrong value was reported.
bool outputOptionOf(const QString& option, const QString& value, ReadOptions* options)
{
    // The position in this list is the value stored: none is 0, srt 1, lrc 2 and both 3.
    // Reordering it would change what ends up in SUBTITLES.
    static const QStringList kSubtitles{"none", "srt", "lrc", "both"};
    bool ok = false;
    if (option == "--quality") {
        // toInt rejects text that is not a number, and the range test rejects one like 7.
        options->quality = value.toInt(&ok);
        ok = ok && options->quality >= 1 && options->quality <= 5;
    } else {
        // indexOf gives -1 for an unknown word, including the empty value passed when the option
        // stands last.
        options->subtitles = int(kSubtitles.indexOf(value));
        ok = options->subtitles >= 0;
    }
    if (!ok) {
        message(option == "--quality"
                    ? QStringLiteral("--quality takes 1 to 5, not \"%1\"").arg(value)
                    : QStringLiteral("--subtitles takes srt, lrc or both, not \"%1\"").arg(value));
        print(QString::fromUtf8(kReadUsage), stderr);
    }
    return ok;
}

// read's options; false after a wrong one was reported.
bool readOptionsOf(const QStringList& args, ReadOptions* options)
{
    // An option that takes a value moves i past it. When an option is repeated, the later value
    // wins.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Most options without a value match no branch and end up as an unexpected argument.
        // --quality and --subtitles are let through, so that outputOptionOf can say which values
        // they take.
        const bool hasValue = i + 1 < args.size();
        if (a == "--settings" && hasValue) {
            options->settings = args[++i];
        } else if ((a == "--wav" || a == "--out") && hasValue) {
            options->wav = args[++i];
        } else if (a == "--quality" || a == "--subtitles") {
            if (!outputOptionOf(a, hasValue ? args[++i] : QString(), options))
                return false;
        } else if (a == "--voice" && hasValue) {
            options->voice = args[++i];
            // An empty value, for instance from an unset shell variable, would later look as if
            // --voice had not been given.
            if (options->voice.isEmpty()) {
                message(
                    QStringLiteral("--voice names no voice; %1").arg(QLatin1String(Console::kVoicesHint)));
                print(QString::fromUtf8(kReadUsage), stderr);
                return false;
            }
        } else if (a == "--from-line" && hasValue) {
            bool number = false;
            // "abc" and "-5" fail to convert; "0" converts but is below the first line.
            options->fromLine = args[++i].toUInt(&number);
            if (!number || options->fromLine < 1) {
                message(
                    QStringLiteral("--from-line takes a line number of 1 or more, not \"%1\"").arg(args[i]));
                print(QString::fromUtf8(kReadUsage), stderr);
                return false;
            }
        } else if (a == "--yes") {
            options->yes = true;
        } else if (a == "--aozora" && hasValue && (args[i + 1] == "on" || args[i + 1] == "off")) {
            // Another word after --aozora fails the condition above, so the option itself is
            // reported as unexpected.
            options->aozora = args[++i] == "on" ? 1 : 0;
        } else if (options->text.isEmpty() && !a.startsWith("--")) {
            // The first argument without two leading dashes is the text; a second one falls
            // through to the error below.
            options->text = a;
        } else {
            message(QStringLiteral("unexpected argument %1").arg(a));
            print(QString::fromUtf8(kReadUsage), stderr);
            return false;
        }
    }
    // Options alone are not enough, and an empty text argument counts as none.
    if (options->text.isEmpty()) {
        print(QString::fromUtf8(kReadUsage), stderr);
        return false;
    }
    return true;
}

// Handles the three list commands, which need a voice object but no settings or session. main lets
// only these names through, so whatever is not voices or outputs is formats.
int listCommand(const QString& command)
{
    std::unique_ptr<SpVoice> voice;
    if (Failed(SpVoice::create(&voice))) {
        message(QStringLiteral("no speech engine could be started"));
        return 1;
    }
    return command == "voices"    ? listVoices(voice.get())
           : command == "outputs" ? listOutputs(voice.get())
                                  : listFormats(voice.get());
}

} // namespace

int main(int argc, char** argv)
{
    // Past a file size limit (ulimit -f) a write fails with EFBIG and the
    // reading ends as on a full disk, instead of the program being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    // Must come before any text is converted, the arguments included.
    CodePage::initFromLocale();
    QCoreApplication app(argc, argv);
    // Calls handed to the dispatcher are queued for app's thread and run when it next processes
    // events, even if they come from that thread. This is why read processes events once more
    // after the run.
    spSetEventDispatcher([&app](std::function<void()> call) {
        QMetaObject::invokeMethod(&app, std::move(call), Qt::QueuedConnection);
    });

    const QStringList args = argumentsOf(argc, argv);
    if (args.isEmpty()) {
        print(QString::fromUtf8(kUsage), stderr);
        return 1;
    }
    const QString command = args[0];
    const QStringList rest = args.mid(1);
    // lexicon and reading answer --help and --version themselves.
    const char* usage = command == "read"      ? kReadUsage
                        : command == "voices"  ? kVoicesUsage
                        : command == "outputs" ? kOutputsUsage
                        : command == "formats" ? kFormatsUsage
                                               : nullptr;
    // A command with its own usage is searched for --help among all its arguments. Otherwise only
    // the first argument is looked at, so "lexicon --help" passes through to lexiconCommand while
    // a plain "--help" prints the general usage.
    if (Console::answersHelp(usage ? rest : args.mid(0, 1), usage ? usage : kUsage))
        return 0;
    // Starts as a failure, so an unknown command needs no assignment of its own.
    int code = 1;
    try {
        if (command == "read") {
            ReadOptions options;
            // The wrong option has been reported by then.
            if (!readOptionsOf(rest, &options))
                return 1;
            code = read(options);
        } else if (command == "voices" || command == "outputs" || command == "formats") {
            code = listCommand(command);
        } else if (command == "lexicon") {
            code = lexiconCommand(rest);
        } else if (command == "reading") {
            code = readingCommand(rest);
        } else {
            message(QStringLiteral("unknown command %1").arg(command));
            print(QString::fromUtf8(kUsage), stderr);
        }
    } catch (const SpError& e) {
        // Speech errors that a command does not handle itself end here as one message and exit
        // code 1.
        message(CodePage::toQString(e.text()));
        code = 1;
    }
    // The dispatcher holds a reference to app, which ceases to exist when main returns.
    spSetEventDispatcher(nullptr);
    return code;
}
