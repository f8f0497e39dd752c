// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings panel: files, output choice, category rows and
// the comment distinction. Every control writes its setting straight into
// the settings record.
#include "app/Controls.h"
#include "app/FileDialogs.h"
#include "app/MainFrm.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/FormatCatalog.h"
#include "reading/ReadingSession.h"
#include "reading/RunChecks.h"
#include "settings/Ini.h"
#include "speech/platform/SpVoice.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// The field background: the window colour of an edit field, or the button face.
void setFieldBackground(QLineEdit* field, bool window)
{
    QPalette pal = field->palette();
    // Without a colour group, setColor sets the active, inactive and disabled colours alike, so
    // the background does not change by itself when the field is enabled or disabled.
    pal.setColor(QPalette::Base, QApplication::palette().color(window ? QPalette::Base : QPalette::Button));
    field->setPalette(pal);
}

std::string trimmedText(const QLineEdit* field)
{
    return trimField(CodePage::fromQString(field->text()));
}

// A voice description is known by its start: long ones are shown from there.
void showSummary(QLineEdit* field, const QString& text)
{
    // setText leaves the cursor at the end, which would scroll a long name to its tail; the cursor
    // is therefore moved only after the text is set.
    field->setText(text);
    field->setCursorPosition(0);
    // Longer voice names show cut short ("…"); the tooltip gives them whole.
    field->setToolTip(text);
}

// Restores the cursor however the scope is left.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. Tying the
    // pair to a scope keeps them matched on an early return or an exception.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// An edit field of the panel's height.
QLineEdit* newField(QWidget* area, int x, int y, int w)
{
    auto* e = new QLineEdit(area);
    e->setGeometry(x, y, w, 21);
    return e;
}

// A button with its warning shape; the shape goes first so the button covers all but its edge.
TButton* newShapedButton(QWidget* area, const char* caption, int x, int y, int w, TShape** shape)
{
    *shape = new TShape(area);
    (*shape)->setGeometry(x - 3, y - 3, w + 6, 24 + 6);
    auto* b = new TButton(QString::fromUtf8(caption), area);
    // For x 226 and w 84 the shape starts at 223 and is 90 wide, so an edge of 3 pixels shows
    // around the button.
    b->setGeometry(x, y, w, 24);
    return b;
}

} // namespace

// The order matters. The distinction box groups the radio buttons made with the file rows, and the
// signals are connected last, so that the initial setChecked calls run no handler on half-built
// controls and write nothing into the settings.
void TOrvelMain::createSettingsPanel(QWidget* area)
{
    createFileRows(area);
    createCategoryRows(area);
    createDistinctionBox(area);
    connectSettingsPanel();
}

void TOrvelMain::createFileRows(QWidget* area)
{
    Edit1 = newField(area, 8, 9, 210);
    Button1 = newShapedButton(area, "入力テキスト", 226, 8, 84, &Shape1);
    Button2 = new TButton(QStringLiteral("編集"), area);
    Button2->setGeometry(318, 8, 52, 24);

    Edit5 = newField(area, 8, 43, 190);
    RadioButton5 = new QRadioButton(area);
    RadioButton5->setGeometry(203, 45, 18, 18);
    Button5 = newShapedButton(area, "出力Wav", 226, 42, 84, &Shape5);
    RadioButton4 = new QRadioButton(QStringLiteral("音声"), area);
    RadioButton4->setGeometry(318, 44, 56, 20);
}

void TOrvelMain::createCategoryRows(QWidget* area)
{
    QFont small = font();
    small.setPixelSize(10);
    QPalette navy;
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    struct Row {
        QLineEdit** edit;
        QLabel** label;
        TButton** button;
        TShape** shape;
        QCheckBox** box;
        const char* caption;
    };
    // The rows stand in category order, 1 to 4, but the control numbers do not follow it: category
    // 3 uses Edit6, Button12 and CheckBox1. The table holds the addresses of the members, which
    // the loop fills in.
    const Row rows[] = {{&Edit3, &Label3, &Button3, &Shape3, &CheckBox2, "本文"},
                        {&Edit4, &Label4, &Button4, &Shape4, &CheckBox3, "コメント行"},
                        {&Edit6, &Label6, &Button12, &Shape12, &CheckBox1, "行番号"},
                        {&Edit10, &Label10, &Button13, &Shape13, &CheckBox4, "EOF通知"}};
    int y = 80;
    for (const Row& row : rows) {
        QLineEdit* summary = new TSummaryField(area);
        summary->setGeometry(8, y, 152, 21);
        summary->setReadOnly(true);
        summary->setFocusPolicy(Qt::NoFocus);
        setFieldBackground(summary, false);
        *row.edit = summary;
        auto* label = new QLabel(area);
        label->setGeometry(10, y + 22, 150, 13);
        label->setFont(small);
        label->setPalette(navy);
        *row.label = label;
        *row.button = newShapedButton(area, row.caption, 168, y, 72, row.shape);
        auto* box = new QCheckBox(area);
        box->setGeometry(246, y + 3, 18, 18);
        // Body and comment start checked, as COMMENT_TYPE 0 reads both.
        box->setChecked(row.box == &CheckBox2 || row.box == &CheckBox3);
        *row.box = box;
        // The rows start at y 80, 124, 168 and 212.
        y += 44;
    }
}

void TOrvelMain::createDistinctionBox(QWidget* area)
{
    Panel2 = new QFrame(area);
    Panel2->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel2->setGeometry(268, 76, 104, 72);
    Label1 = new QLabel(QStringLiteral("本文とコメント行を"), Panel2);
    Label1->setGeometry(4, 4, 98, 18);
    RadioButton6 = new QRadioButton(QStringLiteral("区別しない"), Panel2);
    RadioButton6->setGeometry(6, 26, 92, 18);
    RadioButton7 = new QRadioButton(QStringLiteral("区別する"), Panel2);
    RadioButton7->setGeometry(6, 47, 92, 18);
    // Tab stops at one radio button of the window unless each pair is a group
    // of its own; the arrow keys then move within the pair.
    for (const auto& [first, second] :
         {std::pair{RadioButton5, RadioButton4}, std::pair{RadioButton6, RadioButton7}}) {
        auto* group = new QButtonGroup(area);
        group->addButton(first);
        group->addButton(second);
    }
}

void TOrvelMain::connectSettingsPanel()
{
    // Handlers run on every change of value, made by the user or by the program.
    connect(Edit1, &QLineEdit::textChanged, this, &TOrvelMain::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TOrvelMain::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOrvelMain::Button2Click);
    connect(Edit5, &QLineEdit::textChanged, this, &TOrvelMain::Edit5Change);
    connect(Button5, &QPushButton::clicked, this, &TOrvelMain::Button5Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TOrvelMain::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TOrvelMain::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TOrvelMain::CheckBox3Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TOrvelMain::CheckBox4Click);
    // A radio button's handler runs when it becomes checked, not when it is clicked again.
    for (QRadioButton* radio : {RadioButton6, RadioButton7})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            // A change of choice toggles both buttons of the pair, one off and one on. Without
            // this test the shared handler would run twice.
            if (on)
                RadioButton6Click();
        });
    for (QRadioButton* radio : {RadioButton4, RadioButton5})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RadioButton4Click();
        });
    connect(Button3, &QPushButton::clicked, this, &TOrvelMain::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TOrvelMain::Button4Click);
    connect(Button12, &QPushButton::clicked, this, &TOrvelMain::Button12Click);
    connect(Button13, &QPushButton::clicked, this, &TOrvelMain::Button13Click);
}

// Category must be 1 to 4, as it indexes the tables without a check. An enabled row shows either
// its warning shape, when it has no voice, or its label, when it has one; a disabled row shows
// neither. The check box is left to the callers.
void TOrvelMain::SetCategoryEnabled(int category, bool on)
{
    const int i = category - 1;
    TButton* const buttons[] = {Button3, Button4, Button12, Button13};
    QLineEdit* const summaries[] = {Edit3, Edit4, Edit6, Edit10};
    TShape* const shapes[] = {Shape3, Shape4, Shape12, Shape13};
    QLabel* const labels[] = {Label3, Label4, Label6, Label10};
    buttons[i]->setEnabled(on);
    summaries[i]->setEnabled(on);
    const bool noVoice = Ini->voiceOf(category).empty();
    shapes[i]->setFilled(on && noVoice);
    labels[i]->setVisible(on && !noVoice);
}

// Also runs when Button1Click() or RefreshSettingsPanel() sets the text, so the setting follows
// the field whatever changed it. The trimmed text, not the raw one, decides on the warning shape
// and the edit button.
void TOrvelMain::Edit1Change()
{
    Ini->IN_TEXT = trimmedText(Edit1);
    Shape1->setFilled(Ini->IN_TEXT.empty());
    Button2->setEnabled(!Ini->IN_TEXT.empty());
}

void TOrvelMain::Button1Click()
{
    const QString initial = Edit1->text().isEmpty() ? QString() : Edit1->text();
    const QString chosen = ChooseOpenFile(this, FileVariant::InputText, Msg.get(), initial);
    // An empty result leaves the old path in place. Setting a new one runs Edit1Change(), which
    // stores it in the settings.
    if (!chosen.isEmpty())
        Edit1->setText(chosen);
    QCoreApplication::processEvents();
    Shape1->setFilled(trimmedText(Edit1).empty());
}

void TOrvelMain::Button2Click()
{
    const std::string path = trimmedText(Edit1);
    if (path.empty())
        return;
    OpenInShell(path, Msg.get(), this);
    QCoreApplication::processEvents();
}

void TOrvelMain::Edit5Change()
{
    Ini->OUT_WAV = trimmedText(Edit5);
    Shape5->setFilled(Ini->OUT_WAV.empty());
}

void TOrvelMain::Button5Click()
{
    const QString initial = Edit5->text().isEmpty() ? QString() : Edit5->text();
    const QString chosen = ChooseSaveFile(this, FileVariant::WavOutput, Msg.get(), initial);
    if (!chosen.isEmpty())
        Edit5->setText(chosen);
    QCoreApplication::processEvents();
    Shape5->setFilled(trimmedText(Edit5).empty());
}

void TOrvelMain::CheckBox2Click()
{
    commentSwitchClick(1);
}

void TOrvelMain::CheckBox3Click()
{
    commentSwitchClick(2);
}

// Category 1 is the body with CheckBox2, category 2 the comment lines with CheckBox3. When idle or
// paused the whole row follows the box; during a running reading only the summary field does.
void TOrvelMain::commentSwitchClick(int category)
{
    QCheckBox* box = category == 1 ? CheckBox2 : CheckBox3;
    if (!isBusy()) {
        SetCategoryEnabled(category, box->isChecked());
    } else {
        if (!CheckBox2->isChecked() && !CheckBox3->isChecked()) {
            // Checking the radio button runs RadioButton6Click() at once, which hides both boxes
            // and turns COMMENT off. The return leaves COMMENT_TYPE as it was.
            RadioButton6->setChecked(true); // a running reading keeps something to read
            return;
        }
        // The button stays as the run state left it.
        (category == 1 ? Edit3 : Edit4)->setEnabled(box->isChecked());
    }
    const bool body = CheckBox2->isChecked(), comment = CheckBox3->isChecked();
    // Body alone gives 1, comment alone gives 2, both give 0. Both off also gives 0, which is
    // possible when idle or paused, so the type alone does not show that nothing is chosen.
    Ini->COMMENT_TYPE = body && !comment ? 1 : !body && comment ? 2 : 0;
}

void TOrvelMain::CheckBox1Click()
{
    flagSwitchClick(3);
}

void TOrvelMain::CheckBox4Click()
{
    flagSwitchClick(4);
}

void TOrvelMain::flagSwitchClick(int category)
{
    const bool on = (category == 3 ? CheckBox1 : CheckBox4)->isChecked();
    (category == 3 ? Ini->LINENO : Ini->EOFMSG) = on ? 1 : 0;
    // While a reading runs, LockSettingsPanel() has disabled the row's button, and switching on
    // must not free it: only the summary is enabled. Switching off may disable the whole row at
    // any time.
    if (on && isBusy())
        (category == 3 ? Edit6 : Edit10)->setEnabled(true);
    else
        SetCategoryEnabled(category, on);
}

// Handles both radio buttons and finds out from their state which choice was made. While a reading
// runs, the category buttons keep their lock, so the rows are brought back through their summary
// fields alone.
void TOrvelMain::RadioButton6Click()
{
    if (RadioButton6->isChecked()) {
        CheckBox2->hide();
        CheckBox3->hide();
        Label3->show();
        Label4->hide();
        if (isBusy())
            Edit3->setEnabled(true);
        else
            SetCategoryEnabled(1, true);
        SetCategoryEnabled(2, false);
        Ini->COMMENT = 0;
        return;
    }
    if (!RadioButton7->isChecked())
        return;
    if (!isBusy()) {
        CheckBox2->setEnabled(true);
        CheckBox3->setEnabled(true);
        Ini->COMMENT = 1;
    } else {
        // Only kinds that have a voice can be read from the next line on.
        CheckBox2->setEnabled(!Edit3->text().isEmpty());
        // The nested handler started by checking RadioButton6 sets COMMENT to 0 and hides the
        // boxes. The return after it is needed, or the lines below would turn COMMENT on and show
        // the boxes again.
        const bool commentVoice = !Edit4->text().isEmpty();
        CheckBox3->setEnabled(commentVoice);
        if (!commentVoice) {
            // COMMENT stays off, and the panel shows it so.
            RadioButton6->setChecked(true);
            return;
        }
        Ini->COMMENT = 1;
    }
    CheckBox2->show();
    CheckBox3->show();
    // A loaded COMMENT_TYPE survives the refresh.
    if (VoiceDialogReady && !m_refreshing) {
        // Each box that changes here runs commentSwitchClick(), so COMMENT_TYPE ends at 0 and both
        // kinds are read when the user turns the distinction on.
        CheckBox2->setChecked(true);
        CheckBox3->setChecked(true);
        Label3->show();
        Label4->show();
    }
    if (isBusy()) {
        Edit3->setEnabled(true);
        Edit4->setEnabled(true);
    } else {
        SetCategoryEnabled(1, true);
        SetCategoryEnabled(2, true);
    }
}

// Handles both output choices. The run button is off while the output is being switched and is
// enabled again at the end of either branch.
void TOrvelMain::RadioButton4Click()
{
    Button7->setEnabled(false);
    if (RadioButton4->isChecked()) {
        Ini->WAV_OUT = 0;
        Button5->setEnabled(false);
        Edit5->setEnabled(false);
        setFieldBackground(Edit5, false);
        Shape5->setFilled(false);
        if (VoiceDialogReady) {
            // Back to the default device, keeping each voice's format.
            for (int i = 0; i < 4; ++i) {
                SpVoice* voice = Voice(i);
                // The format is noted before the output is reset and set again afterwards; in the
                // other order there would be only the format after the reset to read.
                const int type = FormatCatalog::currentType(voice);
                voice->putref_AudioOutputStream(nullptr);
                FormatCatalog::setType(voice, type);
            }
        }
    } else {
        Ini->WAV_OUT = 1;
        Button5->setEnabled(true);
        Edit5->setEnabled(true);
        setFieldBackground(Edit5, true);
        Shape5->setFilled(trimmedText(Edit5).empty());
    }
    Button7->setEnabled(true);
}

void TOrvelMain::Button3Click()
{
    categoryButtonClick(1);
}

void TOrvelMain::Button4Click()
{
    categoryButtonClick(2);
}

void TOrvelMain::Button12Click()
{
    categoryButtonClick(3);
}

void TOrvelMain::Button13Click()
{
    categoryButtonClick(4);
}

// Runs the voice dialog for one category and, once it is accepted, shows the result from the
// settings record and applies it to the voice. If the dialog is missing or cancelled, the row and
// the voice stay as they are.
void TOrvelMain::categoryButtonClick(int category)
{
    // The dialog is created once at start-up, as the window's child.
    auto* form = findChild<TVoiceForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form)
        return;
    form->Category = category;
    if (form->exec() != QDialog::Accepted)
        return;
    const int i = category - 1;
    QLineEdit* const summaries[] = {Edit3, Edit4, Edit6, Edit10};
    TShape* const shapes[] = {Shape3, Shape4, Shape12, Shape13};
    QLabel* const labels[] = {Label3, Label4, Label6, Label10};
    QCheckBox* const boxes[] = {CheckBox2, CheckBox3, CheckBox1, CheckBox4};
    showSummary(summaries[i], CodePage::toQString(Ini->voiceOf(category)));
    shapes[i]->setFilled(false);
    labels[i]->setText(summaryText(category));
    labels[i]->show();
    // Lets the new summary be painted before the voice is set under the wait cursor.
    QCoreApplication::processEvents();
    {
        WaitCursor wait;
        ApplyVoiceSettings(category);
    }
    // A paused reading may have disabled it while the category had no voice.
    boxes[i]->setEnabled(true);
    describeCategories();
}

// Gives false without a session, which ends the loop in L1Click() at the first category. A paused
// reading counts as in progress here, so the session learns that the change falls within a
// reading.
bool TOrvelMain::ApplyVoiceSettings(int category)
{
    return m_session && m_session->applyVoiceSettings(category, readingInProgress());
}

QString TOrvelMain::summaryText(int category) const
{
    // Volume 100 and rate 0 give the audio format followed by "/100/0".
    return CodePage::toQString(Ini->audioFormatOf(category)) + QLatin1Char('/') +
           QString::number(Ini->volumeOf(category)) + QLatin1Char('/') +
           QString::number(Ini->rateOf(category));
}

// Shows a loaded settings record in the controls. Setting a control runs its handler only if the
// value really changes, so states that must hold in either case are also set directly; the
// handlers that do run write back into the same record.
void TOrvelMain::RefreshSettingsPanel()
{
    Edit1->setText(CodePage::toQString(Ini->IN_TEXT));
    // If the field was empty already, no change is signalled and Edit1Change() does not run, so
    // the button and the shape are set here.
    if (Edit1->text().isEmpty()) {
        Button2->setEnabled(false);
        Shape1->setFilled(true);
    } else {
        Shape1->setFilled(false);
    }
    Edit5->setText(CodePage::toQString(Ini->OUT_WAV));
    // The menu item is connected by triggered, which setChecked does not emit. A record that asks
    // for only one subtitle kind is therefore not widened to both.
    Subtitles1->setChecked(Ini->SUBTITLES != 0);
    if (Ini->WAV_OUT) {
        RadioButton5->setChecked(true);
        Edit5->setEnabled(true);
        setFieldBackground(Edit5, true);
    } else {
        RadioButton4->setChecked(true);
        Edit5->setEnabled(false);
        setFieldBackground(Edit5, false);
    }

    QLineEdit* const summaries[] = {Edit3, Edit4, Edit6, Edit10};
    QLabel* const labels[] = {Label3, Label4, Label6, Label10};
    for (int n = 1; n <= 4; ++n) {
        showSummary(summaries[n - 1], CodePage::toQString(Ini->voiceOf(n)));
        labels[n - 1]->setText(summaryText(n));
    }

    if (Ini->COMMENT) {
        // The copy is needed because the box handlers rewrite COMMENT_TYPE. Loading type 1 over a
        // panel with only the comment box checked, checking the body box first makes it 0; read
        // again at that point, it would leave the comment box checked.
        const int type = Ini->COMMENT_TYPE;
        m_refreshing = true;
        RadioButton7->setChecked(true);
        m_refreshing = false;
        CheckBox2->setChecked(type != 2);
        CheckBox3->setChecked(type != 1);
        // Choosing RadioButton7 enables the body row, and a body box that was already unchecked
        // sends no signal to disable it again. This line does so for type 2.
        SetCategoryEnabled(1, type != 2);
    } else {
        RadioButton6->setChecked(true);
    }

    CheckBox1->setChecked(Ini->LINENO != 0);
    // Needed even where the box keeps its value: the loaded voice may differ, and the shape and
    // label have to follow it.
    SetCategoryEnabled(3, Ini->LINENO != 0);
    CheckBox4->setChecked(Ini->EOFMSG != 0);
    SetCategoryEnabled(4, Ini->EOFMSG != 0);
    ShowRunState(false);
    describeCategories();
}
