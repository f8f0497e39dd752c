// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogContext.h"
#include "reading/Host.h"
#include "reading/RunState.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <string>

class CMsg;
class CMsgPresenter;
class CIni;
class CVoice;
class ReadingSession;
class SpVoice;
class SpFileStream;
class SpProvider;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QRadioButton;
class TButton;
class TShape;
class TStatusBar;
enum class RunCheckSubject;

// The start-reading message, posted to the main window in the batch form.
constexpr int WM_START_READING = 1000 + 10; // QEvent::User + 10

// How the main window is started: the command line without the program
// name, the folder the default settings file belongs in, and who shows messages.
struct StartOptions {
    QStringList arguments;
    QString programFolder;                // empty: the executable's folder
    CMsgPresenter* presenter = nullptr;   // nullptr: message boxes
    std::shared_ptr<SpProvider> provider; // what speech objects are made of; nullptr: the standard one
};

// The main window: settings panel, run buttons and status bar. It is also
// what the reading engine shows its progress through.
class TOrvelMain : public QMainWindow, public CEngineHost {
    Q_OBJECT

public:
    explicit TOrvelMain(const StartOptions& options, QWidget* parent = nullptr);
    ~TOrvelMain() override;

    std::unique_ptr<CMsg> Msg;
    std::unique_ptr<CIni> Ini;
    // The reading session's objects; nullptr when the start-up did not create them.
    ReadingSession* session() const { return m_session.get(); }
    SpVoice* Voice(int index) const;
    SpVoice* SpareVoice() const;
    SpFileStream* FileStream() const;
    CVoice* Engine() const;
    // What the dialogs are given at their construction.
    DialogContext dialogContext();

    // Paths in the system code page, as the settings record keeps them.
    std::string DefaultIniPath;
    std::string StartIniPath;
    bool BatchMode = false;
    bool CloseRequested = false;
    bool VoiceDialogReady = false;
    bool HasJapaneseVoice = false;
    bool HasEnglishVoice = false;
    bool LexiconEnabled = false;

    // Settings panel: input and output rows.
    QLineEdit* Edit1;           // input text path (IN_TEXT)
    TButton* Button1;           // 入力テキスト: choose the input text
    TShape* Shape1;             // marks a missing input text
    TButton* Button2;           // 編集: open the input text in its program
    QLineEdit* Edit5;           // WAV output path (OUT_WAV)
    QRadioButton* RadioButton5; // output to the WAV file
    TButton* Button5;           // 出力Wav: choose the WAV file
    TShape* Shape5;             // marks a missing WAV path
    QRadioButton* RadioButton4; // 音声: output to the audio devices
    // Category rows 1 to 4 (body, comment, line number, EOF notice).
    QLineEdit *Edit3, *Edit4, *Edit6, *Edit10;                // the categories' voices
    QLabel *Label3, *Label4, *Label6, *Label10;               // format / volume / rate summaries
    TButton *Button3, *Button4, *Button12, *Button13;         // open the voice settings of a category
    TShape *Shape3, *Shape4, *Shape12, *Shape13;              // mark a category without a voice
    QCheckBox *CheckBox2, *CheckBox3, *CheckBox1, *CheckBox4; // read body, comment; LINENO, EOFMSG
    // Comment distinction.
    QFrame* Panel2;             // the distinction box
    QLabel* Label1;             // 本文とコメント行を
    QRadioButton* RadioButton6; // 区別しない: COMMENT off
    QRadioButton* RadioButton7; // 区別する: COMMENT on
    // Run buttons: Button7 tag 1 = a reading runs, Button8 tag 1 = it is paused
    // (both follow the run state).
    TButton *Button9, *Button10, *Button8, *Button7, *Button6; // again, next line, pause, run / stop, quit
    TStatusBar* StatusBar1;                                    // state, percent, progress bar, line number
    // Menu items that a reading locks, and the ones it leaves alone.
    QMenu* FileMenu; // ファイル(&F)
    // The file menu; save and load settings, quit; voice, audio output and TTS XML information; 辞書; その他.
    QAction *File1, *S1, *L1, *Exit1, *VInfo1, *AInfo1, *TTSXML1, *Lexicon1, *Other1;
    QAction* Subtitles1; // subtitle files beside the audio file (SUBTITLES)
    // Everything a settings load disables: all but the menu and the status bar.
    QWidget* ControlArea;
    // The path the settings file dialogs chose; empty when none was.
    QString ChosenSettingsPath;

    // The run state, and the buttons and status text that follow it.
    RunState runState() const { return m_runState; }
    void setRunState(RunState state);
    bool readingInProgress() const;
    bool paused() const;

    // The default settings file for a program folder: beside the program when
    // the folder is writable, else in the user's configuration folder.
    static std::string defaultIniPathFor(const QString& programFolder);

    // Settings panel.
    void RefreshSettingsPanel();
    void SetCategoryEnabled(int category, bool on);
    void Edit1Change();
    void Button1Click();
    void Button2Click();
    void Edit5Change();
    void Button5Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void RadioButton6Click();
    void RadioButton4Click(); // the output switch
    void Button3Click();
    void Button4Click();
    void Button12Click();
    void Button13Click();
    // Gives a category's voice object its settings, through the session's
    // voice and output lists; false (reported) on a platform failure.
    bool ApplyVoiceSettings(int category);

    // Menu.
    void S1Click();
    void L1Click();
    void Subtitles1Click(bool checked);
    void VInfo1Click();
    void AInfo1Click();
    void TTSXML1Click();
    void Lexicon1Click();
    void Other1Click();

    // Run controls.
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button6Click();
    void EnterRunningState();
    void EnterIdleState();
    void LockSettingsPanel();
    void UnlockSettingsPanel();
    void ShowRunState(bool running);
    void lockMenu();
    void unlockMenu();
    void StatusBar1DrawPanel(QPainter& painter, int panel, const QRect& rect);
    // The end-of-stream event of a category voice.
    void VoiceEndStream();

    // CEngineHost
    void processPendingMessages() override;
    void repaintProgress() override;
    void readingStateChanged(RunState state) override;
    void textEncodingChosen(const std::string& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void FormCreate(const StartOptions& options);
    void FormCloseQuery(QCloseEvent* event);
    void FormDestroy();
    bool readCommandLine(const QStringList& args);
    void createSpeechObjects(const std::shared_ptr<SpProvider>& provider);
    void StartReadingMessage();
    // The voice settings dialog has configured the category voices.
    void voiceSettingsReady(bool japaneseVoice, bool englishVoice);
    // Percent and line number of the reading, as the status bar shows them.
    void showProgress();
    // Button7 off and on again, keeping the focus it had.
    void disableRunButton();
    void enableRunButton();

    void createMenu();
    void nameControls();
    // Accessible names and descriptions of the controls whose captions do not say it.
    void describeControls();
    // The category buttons' descriptions name the voice each category has now.
    void describeCategories();
    // The status bar's accessible name: the reading's phase, announced on change.
    void announceReadingPhase();
    QString readingPhaseText() const;
    void createSettingsPanel(QWidget* area);
    void createFileRows(QWidget* area);
    void createCategoryRows(QWidget* area);
    void createDistinctionBox(QWidget* area);
    void createRunControls(QWidget* controls, QWidget* area);
    void connectSettingsPanel();
    void commentSwitchClick(int category);
    void flagSwitchClick(int category);
    void categoryButtonClick(int category);
    // Where the user corrects what a refused run names.
    QWidget* controlToCorrect(RunCheckSubject subject) const;
    // A reading runs and is not paused; otherwise the panel is free.
    bool isBusy() const;
    // Format, volume and rate of a category, as its summary label shows them.
    QString summaryText(int category) const;

    std::unique_ptr<CMsgPresenter> m_presenter;
    std::unique_ptr<ReadingSession> m_session;
    RunState m_runState = RunState::Idle;
    // How the last reading ended, as the status bar's accessible name says.
    enum class ReadingOutcome { None, Finished, Stopped, Failed };
    ReadingOutcome m_outcome = ReadingOutcome::None;
    bool m_stopAsked = false;
    // The run button had the focus when it was disabled: it gets it back.
    bool m_runButtonFocus = false;
    // The refresh checks the distinction radio without checking both boxes.
    bool m_refreshing = false;
};
