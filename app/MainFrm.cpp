// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainFrm.h"

#include "app/Controls.h"
#include "app/FileDialogs.h"
#include "app/MessageBoxPresenter.h"
#include "app/Startup.h"
#include "app/StatusPanel.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "reading/File.h"
#include "reading/ReadingSession.h"
#include "reading/RunChecks.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "settings/IniPaths.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QStandardPaths>

#include <filesystem>
#include <unistd.h>

namespace {

// Only the end of the name is compared, in either case: "A.INI" passes, "a.ini.txt" does not.
// Whether the file exists is not looked at here.
bool hasIniExtension(const QString& path)
{
    return path.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
}

// A relative name is taken from the current directory, and the result is in the code page the
// settings paths are kept in. The file need not exist.
std::string expandPath(const QString& path)
{
    return CodePage::fromQString(QFileInfo(path).absoluteFilePath());
}

} // namespace

// The order of the steps matters. The create functions set the control pointers, which have no
// initial value, and the naming and describing steps then use them. FormCreate comes last because
// it fills the finished panel from the settings.
TOrvelMain::TOrvelMain(const StartOptions& options, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("OrvelMain"));
    setWindowTitle(QStringLiteral("Orvel"));
    // Exactly these buttons: without the customize hint a window manager may add maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // IPA P Gothic is metric-compatible with the font the window is laid out for.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    // Set before createMenu, which hands the window's font on to the popup menus.
    setFont(font);

    createMenu();
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("ClientArea"));
    area->setFixedSize(378, 325);
    setCentralWidget(area);
    // The controls have a parent of their own inside the client area, so one setEnabled call can
    // lock them together without touching the status bar. That bar has the remaining 325 - 306 =
    // 19 pixels.
    ControlArea = new QWidget(area);
    ControlArea->setObjectName(QStringLiteral("ControlArea"));
    ControlArea->setGeometry(0, 0, 378, 306); // the status bar lies below it
    createSettingsPanel(ControlArea);
    createRunControls(ControlArea, area);
    nameControls();
    // Ini does not exist yet at this point; the reading phase announced from here copes with that
    // and comes out as the idle text.
    describeControls();
    // The client area below the menu bar keeps its size.
    setFixedSize(378, 325 + menuBar()->sizeHint().height());
    FormCreate(options);
}

// Runs while the members and the child widgets still exist; the base class deletes the widgets
// afterwards. A start that failed in FormCreate comes through here too.
TOrvelMain::~TOrvelMain()
{
    FormDestroy();
}

std::string TOrvelMain::defaultIniPathFor(const QString& programFolder)
{
    // The leading :: picks the free function; without it the name would find this member again.
    return ::defaultIniPathFor(CodePage::fromQString(programFolder));
}

// Controls carry their designer names, so they can be found by name.
void TOrvelMain::nameControls()
{
    // Widgets and menu actions share one table because both are QObjects. The strings are not tied
    // to the members, so renaming a member means changing its string by hand.
    const std::pair<QObject*, const char*> names[] = {{Edit1, "Edit1"},
                                                      {Button1, "Button1"},
                                                      {Shape1, "Shape1"},
                                                      {Button2, "Button2"},
                                                      {Edit5, "Edit5"},
                                                      {RadioButton5, "RadioButton5"},
                                                      {Button5, "Button5"},
                                                      {Shape5, "Shape5"},
                                                      {RadioButton4, "RadioButton4"},
                                                      {Edit3, "Edit3"},
                                                      {Edit4, "Edit4"},
                                                      {Edit6, "Edit6"},
                                                      {Edit10, "Edit10"},
                                                      {Label3, "Label3"},
                                                      {Label4, "Label4"},
                                                      {Label6, "Label6"},
                                                      {Label10, "Label10"},
                                                      {Button3, "Button3"},
                                                      {Button4, "Button4"},
                                                      {Button12, "Button12"},
                                                      {Button13, "Button13"},
                                                      {Shape3, "Shape3"},
                                                      {Shape4, "Shape4"},
                                                      {Shape12, "Shape12"},
                                                      {Shape13, "Shape13"},
                                                      {CheckBox2, "CheckBox2"},
                                                      {CheckBox3, "CheckBox3"},
                                                      {CheckBox1, "CheckBox1"},
                                                      {CheckBox4, "CheckBox4"},
                                                      {Panel2, "Panel2"},
                                                      {Label1, "Label1"},
                                                      {RadioButton6, "RadioButton6"},
                                                      {RadioButton7, "RadioButton7"},
                                                      {Button9, "Button9"},
                                                      {Button10, "Button10"},
                                                      {Button8, "Button8"},
                                                      {Button7, "Button7"},
                                                      {Button6, "Button6"},
                                                      {StatusBar1, "StatusBar1"},
                                                      {File1, "File1"},
                                                      {S1, "S1"},
                                                      {L1, "L1"},
                                                      {Exit1, "Exit1"},
                                                      {VInfo1, "VInfo1"},
                                                      {AInfo1, "AInfo1"},
                                                      {TTSXML1, "TTSXML1"},
                                                      {Lexicon1, "Lexicon1"},
                                                      {Other1, "Other1"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));
}

// Start-up proper. A failure is not thrown or returned: it sets the process-wide failure mark to 1
// and leaves the rest undone. Msg and Ini exist by then in any case, and FormDestroy reads the
// mark to decide whether to save the settings.
void TOrvelMain::FormCreate(const StartOptions& options)
{
    // The window owns a presenter only when it makes one itself. One passed in the options stays
    // the caller's and has to live as long as Msg uses it.
    m_presenter = options.presenter ? nullptr : std::make_unique<MessageBoxPresenter>(this);
    Msg = std::make_unique<CMsg>(options.presenter ? options.presenter : m_presenter.get());
    Ini = std::make_unique<CIni>(Msg.get());

    const QString folder =
        options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder;
    // Has to be known before the command line is read, which falls back on it when no settings
    // file is named.
    DefaultIniPath = defaultIniPathFor(folder);

    if (!readCommandLine(options.arguments)) {
        Startup::setFailureMark(1);
        return;
    }

    // A settings file that does not exist is no failure, as on a first start: Ini keeps the values
    // it was constructed with. Only an existing file that cannot be read ends the start-up.
    if (QFileInfo::exists(CodePage::toQString(StartIniPath)) && !Ini->ReadIni(StartIniPath)) {
        Startup::setFailureMark(1);
        return;
    }

    // Done after ReadIni so that the command line wins over the file. Index 1 is in range because
    // readCommandLine accepts /f only with at least two arguments.
    if (BatchMode) {
        Ini->IN_TEXT = CodePage::fromQString(options.arguments.at(1));
        Ini->WAV_OUT = 0; // the batch form always speaks to the audio devices
        setWindowState(windowState() | Qt::WindowMinimized);
    }

    createSpeechObjects(options.provider);
    // createSpeechObjects returns nothing; the mark is how it tells that it failed.
    if (Startup::failureMark())
        return;
    RefreshSettingsPanel();
}

// Accepts no arguments, "x.ini", "/f text" or "/f text x.ini"; arguments after the third are
// ignored. A refusal is reported here, and the caller only has to mark the failure.
bool TOrvelMain::readCommandLine(const QStringList& args)
{
    const std::string extensionMessage =
        "[Orvel] 引数でiniファイルを指定する場合、その拡張子は\".ini\"でなければいけません";
    if (args.isEmpty()) {
        StartIniPath = DefaultIniPath;
        return true;
    }
    // A single argument is always taken as a settings file, so "/f" alone is refused for its
    // extension and not for a missing text.
    if (args.size() == 1) {
        if (!hasIniExtension(args[0])) {
            Msg->ReportUtf8(MSG_ERROR, extensionMessage);
            return false;
        }
        StartIniPath = expandPath(args[0]);
        return true;
    }
    if (args[0] != QStringLiteral("/f") && args[0] != QStringLiteral("/F")) {
        Msg->ReportUtf8(MSG_ERROR, "[Orvel] 有効なパラメータ・オプションは /f のみです");
        return false;
    }
    if (args.size() >= 3) {
        if (!hasIniExtension(args[2])) {
            Msg->ReportUtf8(MSG_ERROR, extensionMessage);
            return false;
        }
        StartIniPath = expandPath(args[2]);
    } else {
        StartIniPath = DefaultIniPath;
    }
    // Set only after every check has passed, so a refused command line leaves the window out of
    // batch mode.
    BatchMode = true;
    return true;
}

// The session keeps working with Ini and Msg, which the window owns, so both must exist before it
// and be released after it.
void TOrvelMain::createSpeechObjects(const std::shared_ptr<SpProvider>& provider)
{
    m_session = std::make_unique<ReadingSession>(Ini.get(), Msg.get(), provider);
    if (!m_session->create()) {
        Startup::setFailureMark(1);
        return;
    }
    // The session's voice objects die with the window, and their queued events with them.
    m_session->setEndStreamHandler([this] { VoiceEndStream(); });
    // From here on the engine shows its progress through this window's CEngineHost methods.
    m_session->engine()->setHost(this);
}

// Null when start-up stopped before the session was made, so callers have to test the result. The
// same holds for the three accessors below.
SpVoice* TOrvelMain::Voice(int index) const
{
    return m_session ? m_session->voice(index) : nullptr;
}

SpVoice* TOrvelMain::SpareVoice() const
{
    return m_session ? m_session->spareVoice() : nullptr;
}

SpFileStream* TOrvelMain::FileStream() const
{
    return m_session ? m_session->fileStream() : nullptr;
}

CVoice* TOrvelMain::Engine() const
{
    return m_session ? m_session->engine() : nullptr;
}

// The context holds plain pointers and functions bound to this window, so it must not outlive the
// window. The functions read the flags when called, so a dialog sees later changes; the session
// pointer is the one of this moment, null before createSpeechObjects.
DialogContext TOrvelMain::dialogContext()
{
    DialogContext context;
    context.ini = Ini.get();
    context.msg = Msg.get();
    context.session = m_session.get();
    context.failureMark = &Startup::failureMark;
    context.setFailureMark = &Startup::setFailureMark;
    context.batchForm = [this] { return BatchMode; };
    context.readingInProgress = [this] { return readingInProgress(); };
    context.applyVoiceSettings = [this](int category) { return ApplyVoiceSettings(category); };
    context.voiceDialogReady = [this](bool japanese, bool english) { voiceSettingsReady(japanese, english); };
    context.hasJapaneseVoice = [this] { return HasJapaneseVoice; };
    context.hasEnglishVoice = [this] { return HasEnglishVoice; };
    context.chooseLexiconFile = [this](QWidget* owner, bool save) {
        return save ? ChooseSaveFile(owner, FileVariant::LexiconText, Msg.get())
                    : ChooseOpenFile(owner, FileVariant::LexiconText, Msg.get());
    };
    return context;
}

// The voice flags only ever gain: a call with (true, false) followed by one with (false, true)
// leaves both set. In batch mode the start message is posted rather than handled at once, so the
// caller finishes its work before the reading begins.
void TOrvelMain::voiceSettingsReady(bool japaneseVoice, bool englishVoice)
{
    HasJapaneseVoice = HasJapaneseVoice || japaneseVoice;
    HasEnglishVoice = HasEnglishVoice || englishVoice;
    // A Japanese voice is enough by itself; with English voices only, the ENG_LEXICON setting
    // decides.
    LexiconEnabled = HasJapaneseVoice || (HasEnglishVoice && Ini->ENG_LEXICON);
    Lexicon1->setEnabled(LexiconEnabled);
    VoiceDialogReady = true;
    // The batch reading starts only once the four voice objects are configured.
    if (BatchMode)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_START_READING)));
}

void TOrvelMain::closeEvent(QCloseEvent* event)
{
    FormCloseQuery(event);
}

// A close during a reading becomes a request to stop, and the window stays until the reading has
// ended. With no engine or no reading it closes at once.
void TOrvelMain::FormCloseQuery(QCloseEvent* event)
{
    if (Engine() && readingInProgress()) {
        m_stopAsked = true;
        // Stop is asked for before a paused reading is resumed, so the request is already in place
        // when the reading moves again.
        Engine()->Stop();
        if (paused())
            Engine()->Resume();
        CloseRequested = true;
        event->ignore(); // the run procedure closes the window when the reading has ended
        return;
    }
    event->accept();
    // The program ends with this window. Qt's own quit on the last window
    // closed is dropped when a message box opens before it is handled, which
    // left a windowless process holding the single-instance lock.
    QCoreApplication::quit();
}

void TOrvelMain::customEvent(QEvent* event)
{
    if (int(event->type()) == WM_START_READING)
        StartReadingMessage();
}

void TOrvelMain::StartReadingMessage()
{
    // The close below is unconditional, and closing during a reading stops it. The batch form
    // therefore depends on this call returning only when the reading is over.
    Button7Click();
    close();
}

// Settings are saved after an ordinary session only. A failed start could hold half-read values,
// and batch mode has replaced the input text and output choice. The target is the default file
// even when another was loaded: started with "my.ini", the program leaves that file as it was.
void TOrvelMain::FormDestroy()
{
    if (Startup::failureMark() == 0 && !BatchMode && Ini) {
        // The user's configuration folder is created on the first save.
        std::error_code ec;
        // The error code overload keeps a folder that cannot be created from throwing out of the
        // destructor.
        std::filesystem::create_directories(std::filesystem::path(DefaultIniPath).parent_path(), ec);
        Ini->WriteIni(DefaultIniPath);
    }
    // The session goes first: its voice objects report through Msg.
    m_session.reset();
    // Released by hand because members die in reverse order of declaration, which would destroy
    // m_presenter before the Msg that points to it.
    Msg.reset();
    Ini.reset();
}
