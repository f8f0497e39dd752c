// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's run buttons, status bar, menu lock and run states.
#include "app/Controls.h"
#include "app/MainFrm.h"
#include "app/StatusPanel.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "reading/File.h"
#include "reading/ReadingSession.h"
#include "reading/RunChecks.h"
#include "reading/Voice.h"
#include "settings/Ini.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>

#include <limits>

namespace {

// Builds the main window's run buttons and status bar and moves the window between idle, reading
// and paused. m_runState is the shared state: the handlers, the setting locks and the painting ask
// it what is allowed. A click on Button7 checks the settings, enters the running state and stays
// inside m_session->run() until the reading ends. Stop, pause, again and next therefore arrive as
// nested handler calls while messages are processed, and act on the engine. When run() returns or
// throws, EnterIdleState, ShowRunState and enableRunButton follow in that order.
void processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace

void TOrvelMain::createRunControls(QWidget* controls, QWidget* area)
{
    // The five buttons stand in one row: x grows by 74, the width of 68 plus a gap of 6, which
    // gives 7, 81, 155, 229 and 303.
    const auto button = [controls](int x, const char* caption) {
        auto* b = new TButton(QString::fromUtf8(caption), controls);
        b->setGeometry(x, 270, 68, 25);
        return b;
    };
    Button9 = button(7, "もう一度");
    Button10 = button(81, "次の行へ");
    Button8 = button(155, "一時停止");
    Button7 = button(229, "実行");
    Button6 = button(303, "終了");
    // These three act on a reading under way, so EnterRunningState shows them and EnterIdleState
    // hides them again.
    Button9->hide();
    Button10->hide();
    Button8->hide();
    connect(Button7, &QPushButton::clicked, this, &TOrvelMain::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TOrvelMain::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TOrvelMain::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TOrvelMain::Button10Click);
    connect(Button6, &QPushButton::clicked, this, &TOrvelMain::Button6Click);

    StatusBar1 = new TStatusBar(area);
    StatusBar1->setGeometry(0, 306, 378, 19);
    // Each panel is wide enough for the longest text it can show; the progress bar gives way.
    QStringList states;
    // A state left out of this list would not count towards the width of panel 0, and its text
    // could be cut short.
    for (RunState state :
         {RunState::Idle, RunState::Speaking, RunState::Writing, RunState::Searching, RunState::Paused})
        states << QString::fromLatin1(runStateText(state));
    // The order of the addPanel calls fixes the numbers used elsewhere: 0 is the state, 1 the
    // percentage, 2 the bar and 3 the line number.
    StatusBar1->addPanel(56, Qt::AlignHCenter, QStringLiteral("Ready"), false, states);
    StatusBar1->addPanel(32, Qt::AlignRight, QStringLiteral("100%"), false, {QStringLiteral("100%")});
    StatusBar1->addPanel(200, Qt::AlignLeft, QStringLiteral("Bar"), true);
    // The largest value of the counter's own type gives the longest text; decltype keeps the width
    // right if that type changes.
    StatusBar1->addPanel(
        48, Qt::AlignRight, QStringLiteral("1234行目"), false,
        {QString::number(std::numeric_limits<decltype(CFileIn::LineCount)>::max()) + QStringLiteral("行目")});
    StatusBar1->setStretchPanel(2);
    StatusBar1->onDrawPanel = [this](QPainter& painter, int panel, const QRect& rect) {
        StatusBar1DrawPanel(painter, panel, rect);
    };
}

// Changes the state and the texts and Tags that follow from it, but no locks or visibility, which
// the callers handle. In Paused, Button7 still reads 中止 and Button8 reads 再開, both with Tag 1; in
// Idle both Tags are 0.
void TOrvelMain::setRunState(RunState state)
{
    m_runState = state;
    const bool reading = state != RunState::Idle;
    const bool pausedNow = state == RunState::Paused;
    Button7->Tag = reading ? 1 : 0;
    Button7->setText(reading ? QStringLiteral("中止") : QStringLiteral("実行"));
    Button8->Tag = pausedNow ? 1 : 0;
    Button8->setText(pausedNow ? QStringLiteral("再開") : QStringLiteral("一時停止"));
    StatusBar1->setPanelText(0, QString::fromLatin1(runStateText(state)));
    announceReadingPhase();
}

bool TOrvelMain::readingInProgress() const
{
    return m_runState != RunState::Idle;
}

bool TOrvelMain::paused() const
{
    return m_runState == RunState::Paused;
}

// A paused reading is in progress but not busy, while Searching counts as busy like Speaking and
// Writing.
bool TOrvelMain::isBusy() const
{
    return readingInProgress() && !paused();
}

// Maps a failed check to the control where the user can put it right. None gives a null pointer,
// and the caller then leaves the focus where it is.
QWidget* TOrvelMain::controlToCorrect(RunCheckSubject subject) const
{
    switch (subject) {
    case RunCheckSubject::InputFile:
        return Button1;
    case RunCheckSubject::InputPath:
        return Edit1;
    case RunCheckSubject::LineKinds:
        return CheckBox2;
    case RunCheckSubject::CommentMarker:
    case RunCheckSubject::CommentVoice:
        return Button4;
    case RunCheckSubject::WavFile:
        return Button5;
    case RunCheckSubject::BodyVoice:
        return Button3;
    case RunCheckSubject::LineNumberVoice:
        return Button12;
    case RunCheckSubject::EofVoice:
        return Button13;
    case RunCheckSubject::None:
        break;
    }
    return nullptr;
}

void TOrvelMain::disableRunButton()
{
    // A disabled button hands its focus on to the next one, 終了, where the
    // user's next Space would quit: the focus waits for the run button instead.
    if (focusWidget() == Button7) {
        m_runButtonFocus = true;
        Button7->clearFocus();
    }
    Button7->setEnabled(false);
}

void TOrvelMain::enableRunButton()
{
    // Enabling comes first because Qt ignores setFocus on a disabled widget.
    Button7->setEnabled(true);
    // Only where nothing else took the focus in the meantime.
    if (m_runButtonFocus && !focusWidget())
        Button7->setFocus();
    // Forgotten even when the focus was not given back, so that a later call does not act on an
    // old memory.
    m_runButtonFocus = false;
}

// Serves as both 実行 and 中止. The starting call does not return before the reading ends, so a click
// on 中止 runs as a second call inside it, asks for the stop and returns; the outer call then
// carries on after run(). The nested call leaves the button disabled, which blocks further clicks
// until the outer call enables it.
void TOrvelMain::Button7Click()
{
    disableRunButton();
    if (readingInProgress()) {
        // run() reports success for a stopped reading too, so this flag is what tells Stopped from
        // Finished.
        m_stopAsked = true;
        Engine()->Stop();
        if (paused())
            Engine()->Resume(); // so that the purge can finish
        processEvents();
        return;
    }

    // A sound server that came after the start: its devices are used from this reading on.
    if (!Ini->WAV_OUT)
        m_session->refreshOutputs(false);
    // The fields are taken from the window at each start, so the checks judge what the user sees
    // now.
    RunCheckInput input;
    input.inputField = CodePage::fromQString(Edit1->text());
    input.wavField = CodePage::fromQString(Edit5->text());
    input.bodyChecked = CheckBox2->isChecked();
    input.commentChecked = CheckBox3->isChecked();
    // Messages can be handled during the checks while m_runState is still Idle. The disabled
    // Button7 keeps a click from starting a second run inside this one.
    const RunCheckResult check =
        checkBeforeRun(input, Ini.get(), Msg.get(), Voice(0), Voice(1), &processEvents);
    if (!check.ok) {
        // Enabled before the focus moves, so that a focus given back to the button ends up on the
        // control to correct.
        enableRunButton();
        if (QWidget* target = controlToCorrect(check.subject))
            target->setFocus();
        return;
    }

    // Cleared before messages are handled again, so that a stop asked for from here on is kept.
    m_stopAsked = false;
    EnterRunningState();
    ShowRunState(true);
    // Lets the window show the running state before run() takes over; the button becomes clickable
    // as 中止 just after.
    processEvents();
    enableRunButton();
    try {
        const bool ended = m_session->run();
        // A failure outweighs a stop: with ended false the outcome is Failed even when m_stopAsked
        // is true.
        m_outcome = !ended        ? ReadingOutcome::Failed
                    : m_stopAsked ? ReadingOutcome::Stopped
                                  : ReadingOutcome::Finished;
    } catch (...) {
        // The general error report shows it; the window must not stay locked.
        m_outcome = ReadingOutcome::Failed;
        EnterIdleState();
        ShowRunState(false);
        enableRunButton();
        throw;
    }
    // Idle has to come before ShowRunState, which writes the text of the current m_runState.
    EnterIdleState();
    ShowRunState(false);
    enableRunButton();
    if (CloseRequested)
        close();
    processEvents();
}

// Toggles between pause and resume. A click during Searching does nothing.
void TOrvelMain::Button8Click()
{
    if (!paused()) {
        if (m_runState != RunState::Searching) {
            Engine()->Pause();
            setRunState(RunState::Paused);
            UnlockSettingsPanel(); // voices and categories can change while paused
            Button9->setEnabled(false);
            Button10->setEnabled(false);
        }
    } else {
        // The settings were open during the pause, so two conditions of a reading are tested
        // again. If one fails, the engine stays paused and the settings stay open for the
        // correction.
        bool ok = true;
        if (Ini->COMMENT && !CheckBox2->isChecked() && !CheckBox3->isChecked()) {
            Msg->ReportUtf8(MSG_INFO, "読み分ける時は少なくとも１つの対象（本文orコメント）を選んでください");
            CheckBox2->setFocus();
            ok = false;
        } else if (Ini->COMMENT && Ini->IN_CMNT_LEN == 0) {
            Msg->ReportUtf8(MSG_INFO, "コメント行の条件を指定してください");
            Button4->setFocus();
            ok = false;
        }
        if (ok) {
            // The voice buttons are locked before the engine goes on, so they cannot be used once
            // it reads again.
            LockSettingsPanel();
            Engine()->Resume();
            // Set here because readingStateChanged ignores the engine's reports while the state is
            // Paused. Searching need not be considered, as no pause begins in it.
            setRunState(Ini->WAV_OUT ? RunState::Writing : RunState::Speaking);
            Button9->setEnabled(true);
            Button10->setEnabled(true);
        }
    }
    processEvents();
}

void TOrvelMain::Button9Click()
{
    if (m_runState != RunState::Searching)
        Engine()->Again();
}

void TOrvelMain::Button10Click()
{
    if (m_runState != RunState::Searching)
        Engine()->Next();
}

void TOrvelMain::Button6Click()
{
    close();
}

void TOrvelMain::EnterRunningState()
{
    setRunState(Ini->WAV_OUT ? RunState::Writing : RunState::Speaking);
    Button8->show();
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Button1),
                       static_cast<QWidget*>(Button2), static_cast<QWidget*>(RadioButton4),
                       static_cast<QWidget*>(RadioButton5), static_cast<QWidget*>(Button5)})
        w->setEnabled(false);
    lockMenu();
    LockSettingsPanel();
    for (TButton* b : {Button9, Button10}) {
        b->show();
        b->setEnabled(true);
    }
}

// setRunState must come first: UnlockSettingsPanel enables the four check boxes again only when
// readingInProgress() is already false.
void TOrvelMain::EnterIdleState()
{
    setRunState(RunState::Idle);
    Button8->hide();
    for (QWidget* w :
         {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
          static_cast<QWidget*>(RadioButton4), static_cast<QWidget*>(RadioButton5)})
        w->setEnabled(true);
    // Kept out of the list above because Button5 depends on WAV_OUT.
    Button5->setEnabled(Ini->WAV_OUT != 0);
    unlockMenu();
    UnlockSettingsPanel();
    Button9->hide();
    Button10->hide();
}

void TOrvelMain::lockMenu()
{
    for (QAction* item : {File1, VInfo1, Lexicon1, Other1})
        item->setEnabled(false);
}

void TOrvelMain::unlockMenu()
{
    for (QAction* item : {File1, VInfo1, Other1})
        item->setEnabled(true);
    // Follows LexiconEnabled instead of true, so an entry that was unavailable before the reading
    // stays so.
    Lexicon1->setEnabled(LexiconEnabled);
}

// A check box whose summary field is empty is disabled; one with a summary is left as it is and
// can still be switched during the reading.
void TOrvelMain::LockSettingsPanel()
{
    for (TButton* b : {Button3, Button4, Button12, Button13})
        b->setEnabled(false);
    for (TShape* s : {Shape3, Shape4, Shape12, Shape13})
        s->setFilled(false);
    const std::pair<QLineEdit*, QCheckBox*> rows[] = {
        {Edit3, CheckBox2}, {Edit4, CheckBox3}, {Edit6, CheckBox1}, {Edit10, CheckBox4}};
    for (const auto& [summary, box] : rows)
        if (summary->text().isEmpty())
            box->setEnabled(false);
}

// Called both for a pause and at the end. In a pause, boxes with an empty summary stay disabled;
// in Idle the four are enabled whatever their summary.
void TOrvelMain::UnlockSettingsPanel()
{
    const std::pair<QLineEdit*, QCheckBox*> rows[] = {
        {Edit3, CheckBox2}, {Edit4, CheckBox3}, {Edit6, CheckBox1}, {Edit10, CheckBox4}};
    for (const auto& [summary, box] : rows) {
        if (!readingInProgress())
            box->setEnabled(true);
        else if (summary->text().isEmpty())
            box->setEnabled(false);
    }
    // Category 1 is open in either case, and 3 and 4 follow their check boxes. Category 2 follows
    // CheckBox3 unless RadioButton6 is checked, which closes it and hides both boxes.
    SetCategoryEnabled(1, true);
    SetCategoryEnabled(3, CheckBox1->isChecked());
    SetCategoryEnabled(4, CheckBox4->isChecked());
    if (RadioButton6->isChecked()) {
        CheckBox2->hide();
        CheckBox3->hide();
        SetCategoryEnabled(2, false);
    } else {
        CheckBox2->show();
        CheckBox3->show();
        SetCategoryEnabled(2, CheckBox3->isChecked());
    }
}

void TOrvelMain::ShowRunState(bool running)
{
    // The note of the last reading does not belong to the next one.
    if (running)
        StatusBar1->clearNote();
    StatusBar1->setPanelText(0, QString::fromLatin1(runStateText(m_runState)));
    // An ended reading leaves the percentage empty, so that it cannot be taken for one at 0%.
    StatusBar1->setPanelText(1, running ? QStringLiteral("0%") : QString());
    StatusBar1->setPanelText(3, QString());
    StatusBar1->repaint();
}

// Without a running engine and an open file the panels keep their texts.
void TOrvelMain::showProgress()
{
    const CVoice* engine = Engine();
    if (!engine || !engine->running() || !engine->fileIn())
        return;
    const CFileIn* in = engine->fileIn();
    StatusBar1->setPanelText(1, QString::number(progressPercent(engine->bytesConsumed(), in->FileSize)) +
                                    QLatin1Char('%'));
    StatusBar1->setPanelText(3, QString::number(in->LineCount) + QStringLiteral("行目"));
}

void TOrvelMain::StatusBar1DrawPanel(QPainter& painter, int panel, const QRect& rect)
{
    const CVoice* engine = Engine();
    if (panel != 2 || !engine || !engine->running() || !engine->fileIn())
        return; // a clear brush: nothing shows
    const unsigned percent = progressPercent(engine->bytesConsumed(), engine->fileIn()->FileSize);
    // The end is inclusive, hence the minus 1: with left 100, width 200 and 50%, right is 199 and
    // pixels 101 to 199 are filled. At 1% right is 101, which the test below still leaves undrawn.
    const int right = rect.left() - 1 + int(percent * unsigned(rect.width()) / 100);
    if (right > rect.left() + 1)
        painter.fillRect(QRect(QPoint(rect.left() + 1, rect.top() + 2), QPoint(right, rect.bottom() - 2)),
                         QColor(0, 0, 128));
}

void TOrvelMain::VoiceEndStream()
{
    if (m_session)
        m_session->reportEndStream();
}

// Button handlers can run in here, so the engine may be stopped or paused by the time this
// returns.
void TOrvelMain::processPendingMessages()
{
    processEvents();
}

void TOrvelMain::repaintProgress()
{
    showProgress();
    // Lines passed over come by the million: their paints are coalesced into
    // the next handling of messages. Every line read aloud is shown at once.
    if (m_runState == RunState::Searching)
        StatusBar1->update();
    else
        StatusBar1->repaint();
}

void TOrvelMain::readingStateChanged(RunState state)
{
    // A pause holds until the user resumes, whatever line the engine is at.
    if (m_runState != RunState::Paused && m_runState != state)
        setRunState(state);
}

void TOrvelMain::textEncodingChosen(const std::string& message)
{
    // The path gives way in a short panel, never the name of the encoding.
    const QString note = CodePage::toQString(message);
    const QString path = CodePage::toQString(Ini->IN_TEXT);
    StatusNoteLayout layout;
    if (note.startsWith(path) && Engine() && Engine()->fileIn()) {
        const QString name = QString::fromStdString(textEncodingName(Engine()->fileIn()->Encoding));
        // The search starts behind the path, since a folder or file name may itself contain the
        // encoding's name.
        const qsizetype at = note.indexOf(name, path.size());
        layout.path = path.size();
        // With a path of 20 characters and a name of 5 found at 22, kept is 27. If the name is not
        // found, nothing behind the path is protected.
        layout.kept = at < 0 ? path.size() : at + name.size();
    }
    StatusBar1->showNote(note, 10000, layout);
    StatusBar1->repaint();
}
