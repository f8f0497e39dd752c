#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <string>

class CMsg;
class CMsgPresenter;
class CIni;
class CVoice;
class SpVoice;
class SpFileStream;

// The start-reading message, posted to the main window in the batch form.
constexpr int WM_START_READING = 1000 + 10; // QEvent::User + 10

// How the main window is started: the command line without the program
// name, the folder the default settings file belongs in, and who shows messages.
struct StartOptions {
    QStringList arguments;
    QString programFolder;            // empty: the executable's folder
    CMsgPresenter* presenter = nullptr; // nullptr: message boxes
};

class TOrvelMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TOrvelMain(const StartOptions& options, QWidget* parent = nullptr);
    ~TOrvelMain() override;

    std::unique_ptr<CMsg> Msg;
    std::unique_ptr<CIni> Ini;
    std::unique_ptr<SpVoice> Voice[4];
    std::unique_ptr<SpVoice> SpareVoice;
    std::shared_ptr<SpFileStream> FileStream;
    std::unique_ptr<CVoice> Engine;

    // Paths in the system code page, as the settings record keeps them.
    std::string DefaultIniPath;
    std::string StartIniPath;
    bool BatchMode = false;
    bool CloseRequested = false;
    bool VoiceDialogReady = false;
    bool HasJapaneseVoice = false;
    bool HasEnglishVoice = false;
    bool LexiconEnabled = false;

    // The default settings file for a program folder: beside the program when
    // the folder is writable, else in the user's configuration folder.
    static std::string defaultIniPathFor(const QString& programFolder);

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void FormCreate(const StartOptions& options);
    void FormCloseQuery(QCloseEvent* event);
    void FormDestroy();
    bool readCommandLine(const QStringList& args);
    void createSpeechObjects();
    void StartReadingMessage();

    std::unique_ptr<CMsgPresenter> m_presenter;
};

// The one main window of the process, for the dialogs.
TOrvelMain* OrvelMain();
