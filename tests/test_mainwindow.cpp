// SPDX-License-Identifier: GPL-3.0-or-later
// The main window without reading: layout, settings panel handlers, run
// checks that refuse a reading, and the shared file dialogs.
#include "app/Controls.h"
#include "app/FileDialogs.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "app/StatusPanel.h"
#include "base/Msg.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/FormatCatalog.h"
#include "settings/Ini.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/Events.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Records what the desktop would be asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// The common base of the window tests. It adds a window that can start a reading and a way to put
// the window into a run state without one.
class MainWindowTest : public WindowTest {
protected:
    // A window ready to read in.txt into out.wav with one body voice.
    void startReady()
    {
        writeFile(path("in.txt"), "one\r\n");
        startShown(TestSettings()
                       .file("IN_TEXT", path("in.txt"))
                       .file("OUT_WAV", path("out.wav"))
                       .file("WAV_OUT", true)
                       .voice("VOICE1", "eSpeak NG English (America)"));
    }

    void setBusy(bool running, bool paused)
    {
        // Paused wins over running: (true, true) and (false, true) both give Paused, (true, false)
        // gives Writing and (false, false) gives Idle. This sets the state alone; no reading is
        // started.
        main->setRunState(paused ? RunState::Paused : running ? RunState::Writing : RunState::Idle);
    }
};

// --- Layout -------------------------------------------------------------

TEST_F(MainWindowTest, RunButtonsStatusPanelsAndMenuAreLaidOutAsDesigned)
{
    startShown();
    EXPECT_EQ(main->centralWidget()->size(), QSize(378, 325));
    EXPECT_EQ(QFontInfo(main->font()).family(), QString("IPAPGothic")) << "Japanese captions need the font";
    struct ButtonRow {
        TButton* button;
        int x;
        const char* caption;
        bool visible;
    };
    // The buttons are 68 wide and start 74 apart, which leaves gaps of 6. The last one ends at 303
    // + 68 = 371, so the margin of 7 on the left is met by 7 on the right of the 378 wide area.
    // The three hidden ones keep their places.
    for (const ButtonRow& row : {ButtonRow{main->Button9, 7, "もう一度", false},
                                 {main->Button10, 81, "次の行へ", false},
                                 {main->Button8, 155, "一時停止", false},
                                 {main->Button7, 229, "実行", true},
                                 {main->Button6, 303, "終了", true}}) {
        EXPECT_EQ(row.button->geometry(), QRect(row.x, 270, 68, 25)) << row.caption;
        EXPECT_EQ(row.button->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(row.button->isVisible(), row.visible) << row.caption;
    }
    // Panels are at least as wide as designed; the progress bar gives way to the texts.
    const int widths[] = {56, 32, 100, 48};
    const char* texts[] = {"Ready", "", "Bar", ""};
    ASSERT_EQ(main->StatusBar1->panelCount(), 4);
    for (int i = 0; i < 4; ++i) {
        // A lower bound and not an exact width, since a panel may grow to hold its text in the
        // font in use.
        EXPECT_GE(main->StatusBar1->panelRect(i).width(), widths[i]) << i;
        EXPECT_EQ(main->StatusBar1->panelText(i), QString(texts[i])) << i;
        if (i > 0) {
            // QRect::right() is the last column inside the rectangle, so panels that touch pass
            // and panels that share a column fail.
            EXPECT_GT(main->StatusBar1->panelRect(i).left(), main->StatusBar1->panelRect(i - 1).right());
        }
    }
    EXPECT_LE(main->StatusBar1->panelRect(3).right(), main->StatusBar1->rect().right());
    EXPECT_EQ(main->File1->text(), QString("ファイル(&F)"));
    EXPECT_EQ(main->VInfo1->text(), QString("Voice(&V)..."));
    EXPECT_EQ(main->Lexicon1->text(), QString("辞書(&L)"));
    EXPECT_EQ(main->Other1->text(), QString("その他(&O)"));
    // Nothing of the panel hides another control or leaves the client area.
    QList<QWidget*> controls = main->ControlArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The status bar is added by hand so that it takes part in the overlap check with the controls
    // of ControlArea.
    controls << main->StatusBar1;
    // Hidden controls are compared too, because they can appear later in the same place. A new
    // control must therefore have free room even if it starts out invisible.
    for (QWidget* a : controls) {
        EXPECT_TRUE(main->centralWidget()->rect().contains(a->geometry())) << a->objectName().toStdString();
        if (qobject_cast<TShape*>(a))
            continue; // a shape lies behind its button by design
        for (QWidget* b : controls)
            if (a != b && !qobject_cast<TShape*>(b)) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
            }
    }
}

TEST_F(MainWindowTest, StatusPanelsShowEveryTextInFull)
{
    startShown();
    const TStatusBar* bar = main->StatusBar1;
    const QFontMetrics metrics(bar->font());
    EXPECT_EQ(QFontInfo(bar->font()).family(), QString("IPAPGothic"));
    struct PanelTexts {
        int panel;
        QStringList texts;
    };
    // Panel 2 is left out: its notes may be longer than the panel and are shortened, as the
    // StatusNote cases show. A new text for one of the other panels belongs in this table.
    const PanelTexts table[] = {{0, {"Ready", "Speaking", "Writing", "Searching", "Paused"}},
                                {1, {"0%", "100%"}},
                                {3, {"1行目", "1234行目", "4294967295行目"}}}; // the largest line count
    for (const PanelTexts& row : table) {
        const QRect r = bar->textRect(row.panel);
        EXPECT_GE(r.height(), metrics.height()) << row.panel;
        EXPECT_TRUE(bar->rect().contains(bar->panelRect(row.panel))) << row.panel;
        for (const QString& text : row.texts) {
            // A glyph can reach beyond its advance, so the larger of advance and bounding width
            // has to fit or the last character could be clipped.
            EXPECT_LE(std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width()),
                      r.width())
                << text.toStdString() << " in panel " << row.panel;
        }
    }
}

// One note with the form it must take in the panel. The name becomes part of the test's name, so
// it must be unique in its table and use letters, digits and underscores.
struct NoteCase {
    const char* name;
    QString note;
    // The length of the path, then the length of the start that is kept whole, path included. In
    // "/a.txt: Shift-JIS (CP932)" the path has 6 characters and the kept part ends after 25, hence
    // {6, 25}. An empty layout marks a plain note.
    StatusNoteLayout layout;
    QString shownStart; // what stays whole
    bool cut;           // the end gives way
};

class StatusNote : public MainWindowTest, public ::testing::WithParamInterface<NoteCase> {};

// A note too long for its panel gives way in this order: the middle of its
// path, the end of what it says after the part kept whole, then that part.
TEST_P(StatusNote, GivesWayInOrderAndStaysInsideItsPanel)
{
    const NoteCase& c = GetParam();
    start();
    main->StatusBar1->showNote(c.note, 10000, c.layout);
    const QString shown = main->StatusBar1->shownNote();
    // In the case with 60 letters N the kept part alone is too wide, so the path /a has gone
    // entirely and the shown note begins at the colon.
    EXPECT_TRUE(shown.startsWith(c.shownStart)) << shown.toStdString();
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
    // The note is either equal to what was given or ends in an ellipsis (U+2026), so a shortened
    // text cannot pass for a whole one.
    EXPECT_EQ(shown == c.note, !c.cut) << shown.toStdString();
    EXPECT_LE(main->StatusBar1->fontMetrics().horizontalAdvance(shown),
              main->StatusBar1->textRect(2).width());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusNote,
    ::testing::Values(
        NoteCase{"FitsWhole", "/a: EUC-JP として読みます", {2, 10}, "/a: EUC-JP として読みます", false},
        NoteCase{"ShortPathStaysWholeAndTheEndGivesWay",
                 "/a.txt: Shift-JIS (CP932) として読みます and some more words",
                 {6, 25},
                 "/a.txt: Shift-JIS (CP932)",
                 true},
        NoteCase{"KeptPartTooLongLosesItsEnd",
                 "/a: " + QString(60, 'N') + " として読みます",
                 {2, 64},
                 ": NNN",
                 true},
        NoteCase{"PlainNoteLosesItsEnd", "a plain note " + QString(80, 'x'), {}, "a plain note", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, WindowOffersMinimiseAndCloseOnly)
{
    startShown();
    const Qt::WindowFlags flags = main->windowHandle()->flags();
    // The low bits of the flags hold the window type as a value and not as single bits, so they
    // have to be masked out and compared as a whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    // Without the customize hint, a window manager may decorate with its defaults.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes keep the window from being resized, to go with the missing
    // maximise button.
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
}

TEST_F(MainWindowTest, FirstStartMarksEverySettingStillToBeGiven)
{
    startShown();
    // A filled shape marks a setting that is still missing. The tests below read the shapes in
    // this sense.
    EXPECT_TRUE(main->Shape1->filled());
    EXPECT_FALSE(main->Button2->isEnabled());
    EXPECT_TRUE(main->RadioButton4->isChecked());
    EXPECT_FALSE(main->Edit5->isEnabled());
    EXPECT_FALSE(main->Button5->isEnabled());
    // Not marked although no WAV path is given, because without WAV output the path is not needed.
    EXPECT_FALSE(main->Shape5->filled());
    EXPECT_TRUE(main->RadioButton6->isChecked());
    EXPECT_TRUE(main->Shape3->filled()) << "the body category has no voice";
    EXPECT_FALSE(main->Label3->isVisibleTo(main.get()));
    EXPECT_FALSE(main->Button4->isEnabled());
    EXPECT_FALSE(main->CheckBox2->isVisibleTo(main.get()));
    EXPECT_FALSE(main->Button12->isEnabled());
    EXPECT_FALSE(main->Shape12->filled());
}

// --- Input and output rows ---------------------------------------------

struct InputFieldCase {
    const char* name;
    const char* typed;
    const char* setting;
};

class InputField : public MainWindowTest, public ::testing::WithParamInterface<InputFieldCase> {};

TEST_P(InputField, IsTrimmedIntoTheSettingAndMarksAnEmptyPath)
{
    startShown();
    // Moves the field, the shape and the button out of their first state. Otherwise the
    // blanks-only case would find the empty setting and the filled shape of the fresh window and
    // pass without the handler doing its work.
    main->Edit1->setText("x");
    main->Edit1->setText(QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(main->Ini->IN_TEXT, GetParam().setting);
    // Follows from the trimmed setting and not from what was typed: five blanks and tabs count as
    // an empty path.
    const bool empty = *GetParam().setting == 0;
    EXPECT_EQ(main->Shape1->filled(), empty);
    EXPECT_EQ(main->Button2->isEnabled(), !empty);
}

INSTANTIATE_TEST_SUITE_P(Table, InputField,
                         ::testing::Values(InputFieldCase{"BlanksOnly", "  \t  ", ""},
                                           InputFieldCase{"BlanksAround", " \t a b.txt \r", "a b.txt"},
                                           InputFieldCase{"Plain", "テキスト.txt", "テキスト.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, OutputRadiosSwitchTheWavRowAndKeepEachVoiceFormat)
{
    startShown();
    // Set before the switches, so the check at the end shows that going to WAV output and back
    // leaves the voice's own format alone.
    FormatCatalog::setType(main->Voice(1), 22);
    main->RadioButton5->click();
    EXPECT_EQ(main->Ini->WAV_OUT, 1);
    EXPECT_TRUE(main->Edit5->isEnabled());
    EXPECT_TRUE(main->Button5->isEnabled());
    // Choosing WAV output makes the path needed, so its mark appears at once and goes when a path
    // is typed.
    EXPECT_TRUE(main->Shape5->filled()) << "no WAV path yet";
    main->Edit5->setText(" out.wav ");
    EXPECT_EQ(main->Ini->OUT_WAV, "out.wav");
    EXPECT_FALSE(main->Shape5->filled());
    main->RadioButton4->click();
    EXPECT_EQ(main->Ini->WAV_OUT, 0);
    EXPECT_FALSE(main->Edit5->isEnabled());
    EXPECT_FALSE(main->Button5->isEnabled());
    EXPECT_TRUE(main->Button7->isEnabled());
    EXPECT_EQ(FormatCatalog::currentType(main->Voice(1)), 22);
}

// The desktop's open action, in a folder put first on PATH: it records what it
// is asked to open and exits with the given code.
class FakeOpener {
public:
    // The folder must have no single quote in its name, as the script puts the log path between
    // single quotes. The object has to outlive the openings under test, because its destructor
    // takes the folder off PATH again.
    FakeOpener(const QString& folder, int exitCode) : m_log(folder + "/opened.log")
    {
        QDir().mkpath(folder);
        const QString script = folder + "/xdg-open";
        // Appending one line for each call keeps the order of the openings, so a test can also
        // show that a path was not passed on. The stream closes at the end of the statement,
        // before the script is made executable.
        std::ofstream(script.toStdString()) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_log.toStdString()
                                            << "'\nexit " << exitCode << "\n";
        QFile::setPermissions(script,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The old value has to be read before PATH is changed, since the destructor restores it
        // from here.
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", folder.toLocal8Bit() + ":" + m_oldPath);
    }
    ~FakeOpener() { qputenv("PATH", m_oldPath); }
    QString opened() const { return QString::fromStdString(readFile(m_log)); }

private:
    QString m_log;
    QByteArray m_oldPath;
};

TEST_F(MainWindowTest, EditOpensTheTrimmedPathThroughTheDesktopUnlessTooLong)
{
    FakeOpener opener(dir.filePath("bin"), 0);
    startShown();
    main->Edit1->setText("  " + dir.filePath("a.txt") + " ");
    main->Button2Click();
    // The opener is a separate process, so its log appears some time after the click. qWaitFor
    // keeps handling events and returns as soon as the condition holds; 30000 milliseconds is just
    // the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.opened().isEmpty(); }, 30000));
    EXPECT_EQ(opener.opened(), dir.filePath("a.txt") + "\n");
    // With the leading slash the path has PATH_MAX + 1 characters, one more than the limit itself.
    main->Edit1->setText("/" + QString(PATH_MAX, 'a'));
    main->Button2Click();
    // A path opened after it: once the desktop has that one, it was not given the long one before.
    main->Edit1->setText(dir.filePath("b.txt"));
    main->Button2Click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.opened().contains("b.txt"); }, 30000));
    // Two lines and no third: the overlong path was dropped without a call, and the next check
    // shows that it gave no message either.
    EXPECT_EQ(opener.opened(), dir.filePath("a.txt") + "\n" + dir.filePath("b.txt") + "\n");
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(MainWindowTest, EditNamesTheFileWhenNoProgramOpensIt)
{
    // xdg-open exits with 3 when no program on the desktop takes the file.
    FakeOpener opener(dir.filePath("bin"), 3);
    startShown();
    main->Edit1->setText(dir.filePath("a.txt"));
    main->Button2Click();
    // The failure is known after the opener has exited, so the message comes later than the click
    // and has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter.messages().empty(); }, 30000));
    EXPECT_EQ(opener.opened(), dir.filePath("a.txt") + "\n") << "the desktop's action was asked and failed";
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, "[ShellExecute] " + path("a.txt") + " が開けません");
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
}

// --- Category switches and the comment distinction -----------------------

enum class Busyness { Idle, Paused, Busy };

// Runs the same two clicks in three run states, since the outcome depends on whether the reading
// is going on at that moment.
class UncheckBothKinds : public MainWindowTest, public ::testing::WithParamInterface<Busyness> {};

TEST_P(UncheckBothKinds, SwitchesToNoDistinctionOnlyWhileARunningReadingIsNotPaused)
{
    startShown(TestSettings().voice("VOICE1", "a").voice("VOICE2", "b"));
    main->RadioButton7->click();
    ASSERT_TRUE(main->CheckBox2->isChecked() && main->CheckBox3->isChecked());
    // Idle gives (false, false), Paused gives (true, true) and Busy gives (true, false), which
    // setBusy turns into Idle, Paused and Writing.
    setBusy(GetParam() != Busyness::Idle, GetParam() == Busyness::Paused);
    main->CheckBox2->click();
    main->CheckBox3->click();
    // While a reading goes on, having neither kind selected would leave it nothing to read, so the
    // window goes back to no distinction. When idle or paused the empty choice stays, and the run
    // check refuses it later.
    if (GetParam() == Busyness::Busy) {
        EXPECT_TRUE(main->RadioButton6->isChecked());
        EXPECT_EQ(main->Ini->COMMENT, 0);
        EXPECT_FALSE(main->CheckBox2->isVisibleTo(main.get()));
    } else {
        EXPECT_TRUE(main->RadioButton7->isChecked());
        EXPECT_EQ(main->Ini->COMMENT, 1);
        EXPECT_FALSE(main->CheckBox2->isChecked() || main->CheckBox3->isChecked());
        // COMMENT_TYPE is 0 here with neither box checked, the same value as with both checked, so
        // it cannot tell the two apart.
        EXPECT_EQ(main->Ini->COMMENT_TYPE, 0);
        EXPECT_FALSE(main->Button3->isEnabled());
    }
    // Puts the window back to idle before the fixture takes it down.
    setBusy(false, false);
}

INSTANTIATE_TEST_SUITE_P(States, UncheckBothKinds,
                         ::testing::Values(Busyness::Idle, Busyness::Paused, Busyness::Busy),
                         [](const auto& info) {
                             return std::string(info.param == Busyness::Idle     ? "Idle"
                                                : info.param == Busyness::Paused ? "Paused"
                                                                                 : "Busy");
                         });

TEST_F(MainWindowTest, OneKindAtATimeSetsCommentType)
{
    startShown(TestSettings().voice("VOICE1", "a").voice("VOICE2", "b"));
    main->RadioButton7->click();
    // COMMENT_TYPE is 0 for both kinds, 1 for body text alone and 2 for comments alone. CheckBox2
    // stands for the body and CheckBox3 for comments.
    EXPECT_EQ(main->Ini->COMMENT_TYPE, 0);
    main->CheckBox3->click();
    EXPECT_EQ(main->Ini->COMMENT_TYPE, 1);
    EXPECT_FALSE(main->Button4->isEnabled());
    // The comment box is checked again before the body box is cleared, so the test never passes
    // through the state with neither kind.
    main->CheckBox3->click();
    main->CheckBox2->click();
    EXPECT_EQ(main->Ini->COMMENT_TYPE, 2);
    EXPECT_FALSE(main->Button3->isEnabled());
    EXPECT_TRUE(main->Button4->isEnabled());
}

// The parameter says whether a comment voice is chosen. While idle the distinction can be switched
// on without one and the run check asks for it; during a reading the voice would be needed
// straight away.
class DistinguishWhileBusy : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DistinguishWhileBusy, NeedsACommentVoice)
{
    const bool commentVoice = GetParam();
    TestSettings settings;
    settings.voice("VOICE1", "a");
    if (commentVoice)
        settings.voice("VOICE2", "b");
    startShown(settings);
    setBusy(true, false);
    main->RadioButton7->click();
    // Without a comment voice the click is undone: the setting stays 0, and the radio buttons must
    // show that instead of the click.
    EXPECT_EQ(main->Ini->COMMENT, commentVoice ? 1 : 0);
    EXPECT_EQ(main->CheckBox3->isEnabled(), commentVoice);
    EXPECT_TRUE(main->CheckBox2->isEnabled());
    // The panel shows what the settings hold: without a comment voice, no distinction.
    EXPECT_EQ(main->RadioButton7->isChecked(), commentVoice);
    EXPECT_EQ(main->RadioButton6->isChecked(), !commentVoice);
    EXPECT_EQ(main->Edit4->isEnabled(), commentVoice);
    EXPECT_EQ(main->Label4->isVisibleTo(main.get()), commentVoice);
    EXPECT_EQ(main->CheckBox3->isVisibleTo(main.get()), commentVoice);
    setBusy(false, false);
}

INSTANTIATE_TEST_SUITE_P(CommentVoice, DistinguishWhileBusy, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Chosen" : "Missing"); });

TEST_F(MainWindowTest, LineNumberAndEofSwitchesTurnTheirCategoryOnAndOff)
{
    // VOICE3 reads the line numbers and is given; VOICE4 is for the EOF notice and is left out, so
    // the two switches show a category with a voice and one without.
    startShown(TestSettings().voice("VOICE3", "a"));
    main->CheckBox1->click();
    EXPECT_EQ(main->Ini->LINENO, 1);
    EXPECT_TRUE(main->Button12->isEnabled());
    EXPECT_TRUE(main->Label6->isVisibleTo(main.get()));
    main->CheckBox4->click();
    EXPECT_EQ(main->Ini->EOFMSG, 1);
    EXPECT_TRUE(main->Shape13->filled()) << "the EOF notice has no voice";
    main->CheckBox4->click();
    EXPECT_EQ(main->Ini->EOFMSG, 0);
    EXPECT_FALSE(main->Button13->isEnabled());
    // Switching the notice off clears its mark, though the voice is still missing: a category that
    // is off needs none.
    EXPECT_FALSE(main->Shape13->filled());
}

TEST_F(MainWindowTest, SummaryFieldsShowTheStartOfLongVoiceDescriptions)
{
    // Wider than the field: the user saw "peak NG English (America)".
    const std::string longName = "eSpeak NG English (America)";
    startShown(TestSettings()
                   .voice("VOICE1", longName)
                   .voice("VOICE2", longName)
                   .voice("VOICE3", longName)
                   .voice("VOICE4", longName));
    for (QLineEdit* field : {main->Edit3, main->Edit4, main->Edit6, main->Edit10}) {
        EXPECT_EQ(field->text().toStdString(), longName);
        // QLineEdit puts its cursor at the end when text is set and scrolls to it, which hides the
        // start of a long text. With the cursor at 0 the start is in view.
        EXPECT_EQ(field->cursorPosition(), 0) << field->objectName().toStdString();
    }
    // After OK in the voice settings dialog as well.
    const auto answer = onNextDialog<TVoiceForm>([](TVoiceForm* form) { form->Button1->click(); });
    main->Button3->click();
    // The voice chosen in the dialog depends on what is installed, so the text is checked just for
    // not being empty.
    EXPECT_FALSE(main->Edit3->text().isEmpty());
    EXPECT_EQ(main->Edit3->cursorPosition(), 0);
}

// A stored comment type with the two boxes it must produce when the settings are loaded.
struct LoadCase {
    int commentType;
    bool body, comment;
};

class RefreshAfterLoad : public MainWindowTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RefreshAfterLoad, ShowsTheDistinctionAndKeepsTheLoadedCommentType)
{
    const LoadCase& c = GetParam();
    startShown(TestSettings().voice("VOICE1", "a").voice("VOICE2", "b"));
    // The window starts without distinction, so the checks below can pass just if the refresh
    // changes the panel.
    ASSERT_TRUE(main->RadioButton6->isChecked());
    writeFile(path("load.ini"), TestSettings()
                                    .file("COMMENT", true)
                                    .file("COMMENT_TYPE", c.commentType)
                                    .file("IN_CMNT", "//")
                                    .text());
    ASSERT_TRUE(main->Ini->ReadIni(path("load.ini")));
    // Reading the file changes the settings, and this call brings the controls into line with
    // them.
    main->RefreshSettingsPanel();
    EXPECT_TRUE(main->RadioButton7->isChecked());
    EXPECT_EQ(main->CheckBox2->isChecked(), c.body);
    EXPECT_EQ(main->CheckBox3->isChecked(), c.comment);
    // Clicks on the boxes write COMMENT_TYPE, so the value is compared after the refresh to show
    // that filling the panel did not write another one back.
    EXPECT_EQ(main->Ini->COMMENT_TYPE, c.commentType);
    EXPECT_EQ(main->Ini->COMMENT, 1);
    EXPECT_EQ(main->Button3->isEnabled(), c.body);
    EXPECT_EQ(main->Button4->isEnabled(), c.comment);
}

INSTANTIATE_TEST_SUITE_P(CommentType, RefreshAfterLoad,
                         ::testing::Values(LoadCase{0, true, true}, LoadCase{1, true, false},
                                           LoadCase{2, false, true}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.commentType); });

// --- Run checks ----------------------------------------------------------

struct RunCheckCase {
    const char* name;
    std::function<void(MainWindowTest&, TOrvelMain&)> setup;
    const char* message;
    int kind;
    const char* focus;
};

class RunCheck : public MainWindowTest, public ::testing::WithParamInterface<RunCheckCase> {
public:
    std::string pathOf(const char* name) const { return path(name); }
};

// Sets the marker first and then switches the distinction on through the panel, as a user would.
// The window must be idle, because during a reading the switch needs a comment voice.
void distinguish(TOrvelMain& m, const char* marker)
{
    m.Ini->setCommentMarker(marker);
    m.RadioButton7->click();
}

TEST_P(RunCheck, RefusesWithItsMessageAndFocus)
{
    const RunCheckCase& c = GetParam();
    startReady();
    c.setup(*this, *main);
    // Drops what the setup itself may have brought up, so that the count of one below belongs to
    // the click alone.
    presenter.clear();
    main->Button7->click();
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, c.message);
    EXPECT_EQ(presenter.messages()[0].kind, c.kind);
    // Has to stop the test when nothing has the focus, as the next line reads the widget's name.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focus);
    EXPECT_TRUE(main->Button7->isEnabled());
    // Tag, caption and enabled state together show that the button offers to start a reading again
    // after the refusal.
    EXPECT_EQ(main->Button7->Tag, 0);
    EXPECT_EQ(main->Button7->text(), QString("実行"));
    // The refusal must come before the output file is opened, or a refused run would leave an
    // empty file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.wav")));
}

using Fx = MainWindowTest;
// The order of the checks shows in some cases. NoCommentMarker has neither a marker nor a comment
// voice and gets the message about the marker, so that check comes first. A case that means to
// reach a later check has to satisfy the earlier ones.
INSTANTIATE_TEST_SUITE_P(
    Table, RunCheck,
    ::testing::Values(
        RunCheckCase{"EmptyInput", [](Fx&, TOrvelMain& m) { m.Edit1->setText(" "); },
                     "入力Textファイルを指定してください", MSG_INFO, "Button1"},
        RunCheckCase{"MissingInput", [](Fx&, TOrvelMain& m) { m.Edit1->setText(m.Edit1->text() + ".gone"); },
                     "入力テキスト・ファイルが存在しません", MSG_ERROR, "Edit1"},
        // The existence check takes the field as shown, blanks and all.
        RunCheckCase{"InputWithBlanks", [](Fx&, TOrvelMain& m) { m.Edit1->setText(" " + m.Edit1->text()); },
                     "入力テキスト・ファイルが存在しません", MSG_ERROR, "Edit1"},
        RunCheckCase{"NoKindToRead",
                     [](Fx&, TOrvelMain& m) {
                         // The comment voice and the marker are given, so that the missing kind is
                         // the one thing wrong.
                         m.Ini->VOICE2 = "b";
                         distinguish(m, "//");
                         // The window is idle, so clearing both boxes leaves the distinction on
                         // with nothing selected, which is the state this case needs.
                         m.CheckBox2->click();
                         m.CheckBox3->click();
                     },
                     "読み分ける時は少なくとも１つの対象（本文orコメント）を選んでください", MSG_INFO,
                     "CheckBox2"},
        // A folder is no input text, as it cannot be read line by line.
        RunCheckCase{"InputIsAFolder",
                     [](Fx&, TOrvelMain& m) { m.Edit1->setText(QFileInfo(m.Edit1->text()).path()); },
                     "入力テキスト・ファイルが存在しません", MSG_ERROR, "Edit1"},
        RunCheckCase{"NoCommentMarker", [](Fx&, TOrvelMain& m) { distinguish(m, ""); },
                     "コメント行の条件を指定してください", MSG_INFO, "Button4"},
        RunCheckCase{"NoWavPath", [](Fx&, TOrvelMain& m) { m.Edit5->setText("  "); },
                     "WAVファイルを指定してください", MSG_INFO, "Button5"},
        RunCheckCase{"NoBodyVoice", [](Fx&, TOrvelMain& m) { m.Ini->VOICE1.clear(); },
                     "本文の読み上げに使う声を指定してください", MSG_INFO, "Button3"},
        RunCheckCase{"NoCommentVoice", [](Fx&, TOrvelMain& m) { distinguish(m, "//"); },
                     "コメントの読み上げに使う声を指定してください", MSG_INFO, "Button4"},
        RunCheckCase{"NoLineNumberVoice", [](Fx&, TOrvelMain& m) { m.CheckBox1->click(); },
                     "行番号の読み上げに使う声を指定してください", MSG_INFO, "Button12"},
        RunCheckCase{"NoEofVoice", [](Fx&, TOrvelMain& m) { m.CheckBox4->click(); },
                     "EOF通知に使う声を指定してください", MSG_INFO, "Button13"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, OverwriteAnsweredNoLeavesTheWavFileAndTheWindowIdle)
{
    startReady();
    std::ofstream(path("out.wav"), std::ios::binary) << "keep";
    // The answer has to be waiting before the click, since the question is asked while the click
    // is being handled.
    presenter.answerNext(MSG_NO);
    main->Button7->click();
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_TRUE(presenter.messages()[0].question);
    EXPECT_EQ(presenter.messages()[0].kind, MSG_WARNING);
    EXPECT_EQ(presenter.messages()[0].text, "すでにあるWAVファイルを上書きしてよろしいですか？");
    // The old content is compared and not just the presence of the file, because opening it for
    // writing would already have emptied it.
    EXPECT_EQ(readFile(path("out.wav")), "keep");
    EXPECT_EQ(main->Button7->Tag, 0);
    EXPECT_TRUE(main->Button7->isEnabled());
    EXPECT_EQ(main->StatusBar1->panelText(0), QString("Ready"));
}

// --- Shared file dialogs -------------------------------------------------

struct DialogCase {
    const char* name;
    bool save;
    FileVariant variant;
    const char* firstFilter;
    const char* suffix;
    bool confirmOverwrite;
};

class FileDialogVariant : public MainWindowTest, public ::testing::WithParamInterface<DialogCase> {};

// Opens the dialog through the shared function, looks at it from inside while it is open, and
// cancels it.
TEST_P(FileDialogVariant, HasItsFiltersSuffixAndOptions)
{
    const DialogCase& c = GetParam();
    startShown();
    const auto answer = onNextFileDialog([&](QFileDialog* d) {
        // This is the object name that Qt gives the type list in its own file dialog, so the
        // lookup works just when the desktop's native dialog is not used.
        auto* types = d->findChild<QComboBox*>("fileTypeCombo");
        EXPECT_TRUE(types);
        // EXPECT_TRUE does not stop the handler, so the pointer needs its own test. Stopping here
        // with ASSERT would skip the reject() below and leave the modal dialog open.
        if (types) {
            QStringList shown;
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
            QStringList expected{QString::fromUtf8(c.firstFilter), "すべて(*.*)"};
            // The audio file may also be one of the compressed types.
            if (c.variant == FileVariant::WavOutput)
                expected << "FLACファイル(*.flac)"
                         << "Ogg Vorbisファイル(*.ogg)"
                         << "Opusファイル(*.opus)"
                         << "MP3ファイル(*.mp3)";
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(types->currentIndex(), 0);
        }
        EXPECT_EQ(d->defaultSuffix(), QString(c.suffix));
        EXPECT_EQ(d->acceptMode(), c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // For WAV output the dialog does not ask about an existing file, as the window asks when
        // the run starts. Asking in both places would put the same question twice.
        if (c.save)
            EXPECT_EQ(!d->testOption(QFileDialog::DontConfirmOverwrite), c.confirmOverwrite);
        else
            EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        d->reject();
    });
    const QString chosen = c.save ? ChooseSaveFile(main.get(), c.variant, main->Msg.get())
                                  : ChooseOpenFile(main.get(), c.variant, main->Msg.get());
    // Shows that the handler ran. Without this, a dialog that was never opened would return an
    // empty name and skip the checks inside the handler unnoticed.
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileDialogVariant,
    ::testing::Values(
        DialogCase{"OpenSettings", false, FileVariant::SettingsFile, "設定ファイル(*.ini)", "", false},
        DialogCase{"OpenInputText", false, FileVariant::InputText, "テキスト(*.txt)", "", false},
        DialogCase{"OpenLexiconText", false, FileVariant::LexiconText, "テキストファイル(*.txt)", "", false},
        DialogCase{"SaveSettings", true, FileVariant::SettingsFile, "設定ファイル(*.ini)", "lst", true},
        DialogCase{"SaveWav", true, FileVariant::WavOutput, "wavファイル(*.wav)", "wav", false},
        DialogCase{"SaveLexiconText", true, FileVariant::LexiconText, "テキストファイル(*.txt)", "txt",
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, SettingsSavedUnderANameWithoutExtensionGetLst)
{
    startShown();
    // The name is given without an extension, and the dialog's default suffix for settings turns
    // mine into mine.lst, although the filter shows *.ini.
    const auto answer = onNextFileDialog([&](QFileDialog* d) { acceptFile(d, dir.filePath("mine")); });
    EXPECT_EQ(ChooseSaveFile(main.get(), FileVariant::SettingsFile, main->Msg.get()),
              dir.filePath("mine.lst"));
}

TEST_F(MainWindowTest, InputTextChosenInTheDialogFillsTheFieldAndOffersItNextTime)
{
    startShown();
    std::ofstream(path("a.txt")) << "a\r\n";
    const auto answer = onNextFileDialog([&](QFileDialog* d) { acceptFile(d, dir.filePath("a.txt")); });
    main->Button1->click();
    EXPECT_EQ(main->Edit1->text(), dir.filePath("a.txt"));
    EXPECT_EQ(main->Ini->IN_TEXT, path("a.txt"));
    EXPECT_FALSE(main->Shape1->filled());
    // Declared before the handler, which fills it by reference while the second dialog is open.
    QString offered;
    const auto second = onNextFileDialog([&](QFileDialog* d) {
        // Read before the dialog is rejected, since it is what the dialog offers on opening that
        // counts. value(0) gives an empty string when nothing is selected.
        offered = d->selectedFiles().value(0);
        d->reject();
    });
    main->Button1->click();
    EXPECT_EQ(offered, dir.filePath("a.txt"));
    EXPECT_EQ(main->Edit1->text(), dir.filePath("a.txt")) << "cancelling keeps the path";
}

TEST_F(MainWindowTest, WavPathInAMissingFolderCreatesIt)
{
    startShown();
    // Button5 is disabled until WAV output is chosen, and click() on a disabled button does
    // nothing, so no dialog would open.
    main->RadioButton5->click();
    const auto answer =
        onNextFileDialog([&](QFileDialog* d) { acceptFile(d, dir.filePath("new/sub/out.wav")); });
    main->Button5->click();
    // Two levels are missing, new and sub, so making just the last folder would not be enough.
    EXPECT_TRUE(QFileInfo(dir.filePath("new/sub")).isDir());
    EXPECT_EQ(main->Edit5->text(), dir.filePath("new/sub/out.wav"));
    EXPECT_EQ(main->Ini->OUT_WAV, path("new/sub/out.wav"));
    EXPECT_FALSE(main->Shape5->filled());
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(MainWindowTest, WavPathWhoseFolderCannotBeCreatedIsRefused)
{
    startShown();
    main->RadioButton5->click();
    main->Edit5->setText(dir.filePath("old.wav"));
    // An ordinary file takes the name of the parent folder, so sub cannot be made below it,
    // whatever rights the test has.
    std::ofstream(path("plain")) << "a file, not a folder";
    const auto answer =
        onNextFileDialog([&](QFileDialog* d) { acceptFile(d, dir.filePath("plain/sub/out.wav")); });
    main->Button5->click();
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, "出力先フォルダが作成できません");
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    // The earlier path must survive the refusal, so the field is changed just after the folder is
    // known to exist.
    EXPECT_EQ(main->Edit5->text(), dir.filePath("old.wav"));
}

} // namespace

#include "test_mainwindow.moc"
