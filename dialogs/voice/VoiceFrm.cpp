// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/voice/VoiceFrm.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "dialogs/WholeNumber.h"
#include "reading/FormatCatalog.h"
#include "reading/ReadingSession.h"
#include "reading/RunChecks.h"
#include "settings/Ini.h"
#include "speech/platform/SpVoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Builds and runs one fixed-width dialog that edits the voice settings of four reading categories:
// body text, comment lines, line numbers and the EOF notice. Construction creates all pages, then
// fills the voice, output and format lists from the session's spare voice and hands their texts to
// the session. Each showing copies the current category's settings from CIni into the controls and
// stacks the matching page under the common one; OK writes them back. Settings hold the texts
// shown in the lists, so entries are found again by text. While m_previewing is set, OK and
// closing are only noted in m_pending.
constexpr int kWidth = 420;

// Without a width the label takes the size of its text; a positive width gives it a fixed box 18
// pixels high.
QLabel* label(const char* text, QWidget* parent, int x, int y, int w = -1)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->move(x, y);
    if (w > 0)
        l->resize(w, 18);
    else
        l->adjustSize();
    return l;
}

// Each page starts at the top left corner at full width. FormShow later moves the pages it stacks
// below the voice page, so only the height given here matters for them.
QFrame* page(QWidget* parent, int height)
{
    auto* p = new QFrame(parent);
    p->setGeometry(0, 0, kWidth, height);
    return p;
}

// A track bar stepping by one with a tick at every step, and its number panel.
QSlider* trackBar(QWidget* parent, int x, int y, int w, int low, int high, QLabel** number)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(low, high);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setTickInterval(1);
    bar->setTickPosition(QSlider::TicksBelow);
    // Bar and number share a group box 200 wide: with x 8 and w 140 the bar ends at 148 and the
    // number panel runs from 154 to 190. The panel starts blank; the caller fills it through the
    // matching TrackBar change method.
    bar->setGeometry(x, y, w, 28);
    *number = new QLabel(parent);
    (*number)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    (*number)->setAlignment(Qt::AlignCenter);
    (*number)->setGeometry(x + w + 6, y + 3, 36, 22);
    return bar;
}

// The field's text as the byte string the settings hold, after trimField. Its size() counts bytes,
// not characters, which matters where storeFields limits the comment marker.
std::string trimmed(const QLineEdit* field)
{
    return trimField(CodePage::fromQString(field->text()));
}

// An auto-exclusive radio button that is checked refuses to be unchecked by setChecked(false),
// since its group must keep one choice. Lifting the exclusivity for a moment allows a group with
// no choice at all, which FormShow needs for the categories without XML settings.
void uncheckRadio(QRadioButton* radio)
{
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
}

} // namespace

// Only the part before the first semicolon counts, compared as text: "411;9" gives Japanese, "409"
// English, and "9;409" Other because its first part is "9".
VoiceLanguage voiceLanguageOf(const QString& attribute)
{
    const QString id = attribute.section(QLatin1Char(';'), 0, 0);
    if (id == QLatin1String("411"))
        return VoiceLanguage::Japanese;
    if (id == QLatin1String("409"))
        return VoiceLanguage::English;
    return VoiceLanguage::Other;
}

// The order matters: nameControls goes through pointers that the five create methods set, and
// FormCreate fills lists and may show messages, so it comes last.
TVoiceForm::TVoiceForm(const DialogContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("VoiceForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Done before the pages are built, because label() measures its caption with the font the
    // label has at that moment.
    if (parent)
        setFont(parent->font());
    createVoicePage();
    createCommentPage();
    createLineNoPage();
    createEofPage();
    createButtonBar();
    nameControls();
    FormCreate();
}

void TVoiceForm::createVoicePage()
{
    Panel_Voice = page(this, 292);
    auto* voice = new QGroupBox(QStringLiteral("Voice Setting"), Panel_Voice);
    voice->setGeometry(8, 4, 404, 124);
    ComboBox1 = new QComboBox(voice);
    ComboBox1->setGeometry(10, 20, 384, 22);
    ComboBox1->setMaxVisibleItems(20);
    CheckBox2 = new QCheckBox(QStringLiteral("Expand punctuation characters "), voice);
    CheckBox2->setGeometry(10, 48, 204, 20);
    Button5 = new QPushButton(QStringLiteral("デフォルトのVoiceの設定に戻す"), voice);
    Button5->setGeometry(218, 46, 176, 24);
    // The box is more than a frame: radio buttons exclude each other among the children of one
    // parent, so both must stay in it.
    auto* xml = new QGroupBox(voice);
    xml->setGeometry(10, 72, 264, 46);
    RadioButton1 = new QRadioButton(QStringLiteral("TTS XMLを解釈しない"), xml);
    RadioButton1->setGeometry(8, 5, 150, 18);
    RadioButton2 = new QRadioButton(QStringLiteral("TTS XMLを解釈する"), xml);
    RadioButton2->setGeometry(8, 24, 150, 18);
    CheckBox1 = new QCheckBox(QStringLiteral("Persist XML"), xml);
    CheckBox1->setGeometry(162, 14, 96, 18);

    auto* volume = new QGroupBox(QStringLiteral("Volume"), Panel_Voice);
    volume->setGeometry(8, 132, 200, 72);
    TrackBar1 = trackBar(volume, 8, 18, 140, 0, 100, &Panel1);
    TrackBar1->setValue(50);
    label("0", volume, 12, 48);
    label("50", volume, 72, 48);
    label("100", volume, 130, 48);
    auto* rate = new QGroupBox(QStringLiteral("Rate"), Panel_Voice);
    rate->setGeometry(212, 132, 200, 72);
    TrackBar2 = trackBar(rate, 8, 18, 140, -10, 10, &Panel2);
    label("-10", rate, 8, 48);
    label("0", rate, 75, 48);
    label("+10", rate, 132, 48);

    auto* output = new QGroupBox(QStringLiteral("Output"), Panel_Voice);
    output->setGeometry(8, 208, 404, 78);
    QLabel* audio = label("Audio", output, 10, 22);
    ComboBox2 = new QComboBox(output);
    ComboBox2->setGeometry(62, 20, 332, 22);
    audio->setBuddy(ComboBox2);
    QLabel* format = label("Format", output, 10, 50);
    ComboBox3 = new QComboBox(output);
    format->setBuddy(ComboBox3);
    ComboBox3->setGeometry(62, 48, 180, 22);
    ComboBox3->setMaxVisibleItems(36);

    // activated comes only from a choice by the user, not from setCurrentIndex. Thus FormShow can
    // select the stored voice without its stored format being replaced by the voice's native one.
    connect(ComboBox1, &QComboBox::activated, this, &TVoiceForm::ComboBox1Change);
    // Both buttons report to the same method, so one switch calls it twice. It looks only at
    // RadioButton1's state, so both calls lead to the same result.
    connect(RadioButton1, &QRadioButton::toggled, this, &TVoiceForm::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::toggled, this, &TVoiceForm::RadioButton1Click);
    connect(Button5, &QPushButton::clicked, this, &TVoiceForm::Button5Click);
    connect(TrackBar1, &QSlider::valueChanged, this, &TVoiceForm::TrackBar1Change);
    connect(TrackBar2, &QSlider::valueChanged, this, &TVoiceForm::TrackBar2Change);
    // Called by hand because valueChanged has not filled the panels yet: the volume was set to 50
    // before the connection was made, and the rate still has its initial 0, for which no signal is
    // sent.
    TrackBar1Change();
    TrackBar2Change();
}

void TVoiceForm::createCommentPage()
{
    Panel_Comment = page(this, 40);
    label("コメント行の条件：", Panel_Comment, 12, 11);
    QLabel* marker = label("先頭に", Panel_Comment, 130, 11);
    Edit2 = new QLineEdit(Panel_Comment);
    marker->setBuddy(Edit2);
    Edit2->setGeometry(170, 9, 48, 21);
    Edit2->setMaxLength(3);
    label("のある行", Panel_Comment, 224, 11);
}

void TVoiceForm::createLineNoPage()
{
    Panel_LineNo = page(this, 156);
    label("行番号の読み方：", Panel_LineNo, 12, 10);
    Button3 = new QPushButton(QStringLiteral("試聴"), Panel_LineNo);
    Button3->setGeometry(336, 6, 76, 24);
    QLabel* form = label("形式：", Panel_LineNo, 24, 40);
    Edit7 = new QLineEdit(Panel_LineNo);
    form->setBuddy(Edit7);
    Edit7->setGeometry(64, 38, 120, 21);
    Edit7->setMaxLength(40);
    Edit7->setToolTip(QStringLiteral("prefix"));
    // A sample number between the two fields, showing that the prefix is read before the line
    // number and the suffix after it.
    label("1234", Panel_LineNo, 190, 40);
    Edit8 = new QLineEdit(Panel_LineNo);
    Edit8->setGeometry(222, 38, 120, 21);
    Edit8->setMaxLength(40);
    Edit8->setToolTip(QStringLiteral("suffix"));
    QLabel* gap = label("後続の文との間に", Panel_LineNo, 24, 70);
    Edit9 = new QLineEdit(Panel_LineNo);
    gap->setBuddy(Edit9);
    Edit9->setGeometry(128, 68, 60, 21);
    Edit9->setMaxLength(40);
    label("ミリ秒の空白を開ける", Panel_LineNo, 194, 70);
    auto* pitch = new QGroupBox(QStringLiteral("Pitch"), Panel_LineNo);
    pitch->setGeometry(8, 96, 200, 54);
    TrackBar3 = trackBar(pitch, 8, 18, 140, -10, 10, &Panel6);
    connect(Button3, &QPushButton::clicked, this, &TVoiceForm::Button3Click);
    connect(TrackBar3, &QSlider::valueChanged, this, &TVoiceForm::TrackBar3Change);
    TrackBar3Change();
}

void TVoiceForm::createEofPage()
{
    Panel_Eof = page(this, 126);
    label("EOF通知：", Panel_Eof, 12, 10);
    Button4 = new QPushButton(QStringLiteral("試聴"), Panel_Eof);
    Button4->setGeometry(336, 6, 76, 24);
    auto* pitch = new QGroupBox(QStringLiteral("Pitch"), Panel_Eof);
    pitch->setGeometry(8, 36, 200, 54);
    TrackBar4 = trackBar(pitch, 8, 18, 140, -10, 10, &Panel8);
    Edit11 = new QLineEdit(Panel_Eof);
    Edit11->setGeometry(8, 98, 404, 21);
    Edit11->setMaxLength(400);
    // Shares the handler of the line number page's button. FormShow makes at most one of the two
    // pages visible, so the current category tells which one was pressed.
    connect(Button4, &QPushButton::clicked, this, &TVoiceForm::Button3Click);
    connect(TrackBar4, &QSlider::valueChanged, this, &TVoiceForm::TrackBar4Change);
    TrackBar4Change();
}

void TVoiceForm::createButtonBar()
{
    Panel_Button = page(this, 42);
    Button1 = new QPushButton(QStringLiteral("OK"), Panel_Button);
    Button1->setGeometry(246, 8, 80, 26);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), Panel_Button);
    Button2->setGeometry(332, 8, 80, 26);
    connect(Button1, &QPushButton::clicked, this, &TVoiceForm::Button1Click);
    // reject() ends in done(), as do Escape and the window's close button, so during a preview
    // Cancel is held back there like the other ways of closing.
    connect(Button2, &QPushButton::clicked, this, &TVoiceForm::reject);
}

// Controls carry their designer names, so they can be found by name, and
// accessible names where no caption beside them says what they are.
void TVoiceForm::nameControls()
{
    const std::pair<QWidget*, const char*> accessible[] = {{ComboBox1, "声 (Voice)"},
                                                           {TrackBar1, "音量 (Volume)"},
                                                           {TrackBar2, "速度 (Rate)"},
                                                           {ComboBox2, "音声の出力先 (Audio)"},
                                                           {ComboBox3, "音声の形式 (Format)"},
                                                           {Edit2, "コメント行の先頭の記号"},
                                                           {Edit7, "行番号の前に読む語句"},
                                                           {Edit8, "行番号の後に読む語句"},
                                                           {Edit9, "行番号の後の空白（ミリ秒）"},
                                                           {TrackBar3, "行番号のピッチ (Pitch)"},
                                                           {TrackBar4, "EOF通知のピッチ (Pitch)"},
                                                           {Edit11, "EOF通知のメッセージ"}};
    for (const auto& [widget, name] : accessible)
        widget->setAccessibleName(QString::fromUtf8(name));
    // The number beside a track bar is its value; its description says whose.
    const std::pair<QWidget*, const char*> values[] = {{Panel1, "音量の値"},
                                                       {Panel2, "速度の値"},
                                                       {Panel6, "行番号のピッチの値"},
                                                       {Panel8, "EOF通知のピッチの値"}};
    for (const auto& [widget, description] : values)
        widget->setAccessibleDescription(QString::fromUtf8(description));
    Button3->setAccessibleDescription(QStringLiteral("行番号の読み方を試聴する"));
    Button4->setAccessibleDescription(QStringLiteral("EOF通知を試聴する"));
    Button5->setAccessibleDescription(QStringLiteral("声、出力先、音量、速度をデフォルトに戻す"));

    const std::pair<QObject*, const char*> names[] = {{Panel_Voice, "Panel_Voice"},
                                                      {ComboBox1, "ComboBox1"},
                                                      {CheckBox2, "CheckBox2"},
                                                      {RadioButton1, "RadioButton1"},
                                                      {RadioButton2, "RadioButton2"},
                                                      {CheckBox1, "CheckBox1"},
                                                      {Button5, "Button5"},
                                                      {TrackBar1, "TrackBar1"},
                                                      {Panel1, "Panel1"},
                                                      {TrackBar2, "TrackBar2"},
                                                      {Panel2, "Panel2"},
                                                      {ComboBox2, "ComboBox2"},
                                                      {ComboBox3, "ComboBox3"},
                                                      {Panel_Comment, "Panel_Comment"},
                                                      {Edit2, "Edit2"},
                                                      {Panel_LineNo, "Panel_LineNo"},
                                                      {Button3, "Button3"},
                                                      {Edit7, "Edit7"},
                                                      {Edit8, "Edit8"},
                                                      {Edit9, "Edit9"},
                                                      {TrackBar3, "TrackBar3"},
                                                      {Panel6, "Panel6"},
                                                      {Panel_Eof, "Panel_Eof"},
                                                      {Button4, "Button4"},
                                                      {TrackBar4, "TrackBar4"},
                                                      {Panel8, "Panel8"},
                                                      {Edit11, "Edit11"},
                                                      {Panel_Button, "Panel_Button"},
                                                      {Button1, "Button1"},
                                                      {Button2, "Button2"}};
    for (const auto& [object, name] : names)
        object->setObjectName(QString::fromLatin1(name));
}

// Without a session, or with a failure already marked, the lists stay empty and nothing is
// applied. Otherwise it fills the lists first, since the session's texts, the four categories'
// voices and the language flags all depend on them.
void TVoiceForm::FormCreate()
{
    if (!m_context.session || m_context.failureMark())
        return;
    // The outputs are asked for only once the voices are there, so a failing voice list gives its
    // own message and not a second one about the outputs.
    if (!(FillVoiceList() && FillAudioOutputList())) {
        m_context.setFailureMark(1);
        // quit() only asks the event loop to end and does not leave this method: the steps below
        // still run, with whatever the lists hold by then.
        QCoreApplication::quit();
    } else {
        FillFormatList();
    }
    // The category voices are configured by the texts the lists show.
    m_context.session->setLists(lists());
    for (int category = 1; category <= 4; ++category)
        m_context.applyVoiceSettings(category);
    // The two flags are set while FillVoiceList goes through the voices, so this report has to
    // follow it.
    m_context.voiceDialogReady(HasJapaneseVoice, HasEnglishVoice);
}

// Fills the voice list, notes which languages are present and selects the default voice. It
// returns false when the voices cannot be enumerated or there are none. A default voice that
// cannot be read is only reported, and the first voice takes its place.
bool TVoiceForm::FillVoiceList()
{
    ComboBox1->clear();
    // Painting is off while the list fills. Both the catch block and the normal path must turn it
    // on again, or the box would stay unpainted.
    ComboBox1->setUpdatesEnabled(false);
    SpVoice* spare = m_context.session->spareVoice();
    try {
        SpObjectTokens tokens;
        SP_CHECK(spare->GetVoices(QString(), QString(), &tokens));
        for (int i = 0; i < tokens.Count(); ++i) {
            SpTokenPtr token;
            SP_CHECK(tokens.Item(i, &token));
            QString text, language;
            SP_CHECK(token->GetDescription(0, &text));
            // One entry per token, in token order: SelectFormatOfVoice uses the list's index as
            // the token index, so sorting the list or leaving out a voice would make it ask about
            // the wrong one.
            ComboBox1->addItem(text);
            // Inside the same try block as the rest: a voice whose language cannot be read makes
            // the whole fill fail, not just its own entry.
            SP_CHECK(token->GetAttribute(QStringLiteral("Language"), &language));
            const VoiceLanguage kind = voiceLanguageOf(language);
            if (kind == VoiceLanguage::Japanese)
                HasJapaneseVoice = true;
            else if (kind == VoiceLanguage::English)
                HasEnglishVoice = true;
        }
    } catch (const SpError&) {
        ComboBox1->setUpdatesEnabled(true);
        m_context.msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: Voiceオブジェクトが作成できません");
        return false;
    }
    ComboBox1->setUpdatesEnabled(true);
    if (ComboBox1->count() == 0) {
        m_context.msg->ReportUtf8(MSG_ERROR, "選択できるVoiceが一つもありません");
        return false;
    }
    try {
        SpTokenPtr token;
        SP_CHECK(spare->get_Voice(&token));
        QString text;
        // A call that succeeds without giving a token is turned into E_FAIL, so it ends in the
        // same message and the same fallback as a failed call.
        SP_CHECK(token ? token->GetDescription(0, &text) : E_FAIL);
        // A negative result, for a text not in the list, becomes 0, the first voice. Button5Click
        // goes back to this index later.
        DefaultVoiceIndex = std::max(0, VoiceLists::find(lists().voices, text));
    } catch (const SpError&) {
        m_context.msg->ReportUtf8(MSG_ERROR, "デフォルトのVoiceにアクセスできません");
        DefaultVoiceIndex = 0;
    }
    ComboBox1->setCurrentIndex(DefaultVoiceIndex);
    return true;
}

// Fills the output list and selects the spare voice's current output. An empty list is an error
// only when there is a batch form; otherwise the method warns and returns true, so the dialog must
// cope with an empty ComboBox2 from then on.
bool TVoiceForm::FillAudioOutputList()
{
    ComboBox2->clear();
    ComboBox2->setUpdatesEnabled(false);
    SpVoice* spare = m_context.session->spareVoice();
    try {
        SpObjectTokens tokens;
        SP_CHECK(spare->GetAudioOutputs(QString(), QString(), &tokens));
        for (int i = 0; i < tokens.Count(); ++i) {
            SpTokenPtr token;
            SP_CHECK(tokens.Item(i, &token));
            QString text;
            SP_CHECK(token->GetDescription(0, &text));
            ComboBox2->addItem(text);
        }
    } catch (const SpError&) {
        ComboBox2->setUpdatesEnabled(true);
        m_context.msg->ReportUtf8(MSG_ERROR, "SAPI 5.1: Voiceオブジェクトが作成できません");
        return false;
    }
    ComboBox2->setUpdatesEnabled(true);
    if (ComboBox2->count() == 0) {
        // Files need no sound server: the window starts with file output, and
        // the outputs are asked for again at the next reading or showing.
        const std::string noServer = "音声の出力先がありません（サウンドサーバーに接続できません）。\n"
                                     "音声で読み上げるには、PulseAudioかPipeWireを起動してください。";
        if (m_context.batchForm && m_context.batchForm()) {
            m_context.msg->ReportUtf8(MSG_ERROR, noServer);
            return false;
        }
        // Said over the window once it is there, not before it on an empty screen.
        QTimer::singleShot(0, this, [this, noServer] {
            // The text is captured by value because the local string is gone when the timer fires.
            // The dialog is the timer's context object, so the call is dropped if the dialog is
            // destroyed first.
            m_context.msg->ReportUtf8(MSG_WARNING,
                                      noServer + "\n出力Wavのファイルへの出力はそのまま使えます。");
        });
        return true;
    }
    // A failure reading the default output is left to the general error report.
    SpTokenPtr token;
    SP_CHECK(spare->get_AudioOutput(&token));
    QString text;
    if (token)
        SP_CHECK(token->GetDescription(0, &text));
    // A missing token leaves the text empty, and it goes through the same lookup; a text that is
    // not found selects the first output.
    ComboBox2->setCurrentIndex(std::max(0, VoiceLists::find(lists().outputs, text)));
    return true;
}

// Entries go in by catalogue order, since positionOfType's result is used directly as the list
// index. The type is kept as item data beside the label. The first selection is the format the
// spare voice has now.
void TVoiceForm::FillFormatList()
{
    ComboBox3->clear();
    for (const FormatCatalog::Entry& entry : FormatCatalog::entries())
        ComboBox3->addItem(entry.label, entry.type);
    ComboBox3->setCurrentIndex(
        FormatCatalog::positionOfType(FormatCatalog::currentType(m_context.session->spareVoice())));
}

// A fresh copy of the texts both boxes show, taken at each call. Positions are the same as in the
// boxes, so an index found in the copy can be passed to setCurrentIndex.
VoiceLists TVoiceForm::lists() const
{
    VoiceLists lists;
    for (int i = 0; i < ComboBox1->count(); ++i)
        lists.voices << ComboBox1->itemText(i);
    for (int i = 0; i < ComboBox2->count(); ++i)
        lists.outputs << ComboBox2->itemText(i);
    return lists;
}

// A Category outside 2 to 4 counts as 1, the body text: 0 and 7 both give 1. This keeps n - 1
// within the four captions and pages of FormShow.
int TVoiceForm::category() const
{
    return Category >= 2 && Category <= 4 ? Category : 1;
}

// Selects the native format of the voice chosen in ComboBox1. While a reading writes to a file the
// format stays as it is, matching the box that FormShow disables in that state. If a platform call
// fails, the first format is selected without a message.
void TVoiceForm::SelectFormatOfVoice()
{
    if (m_context.readingInProgress() && m_context.ini->WAV_OUT)
        return;
    // The format a fresh voice object would take for the chosen voice.
    SpVoice* spare = m_context.session->spareVoice();
    // The voices are enumerated anew and addressed by the list's index, which relies on the order
    // in which FillVoiceList added them.
    try {
        SpObjectTokens tokens;
        SP_CHECK(spare->GetVoices(QString(), QString(), &tokens));
        SpTokenPtr token;
        SP_CHECK(tokens.Item(ComboBox1->currentIndex(), &token));
        int type = 0;
        SP_CHECK(spare->GetNativeFormatType(token, &type));
        ComboBox3->setCurrentIndex(FormatCatalog::positionOfType(type));
    } catch (const SpError&) {
        ComboBox3->setCurrentIndex(0);
    }
}

// Selects the entry with the stored text. A text the list no longer has, such as that of a voice
// since removed, selects the first entry, and a following OK stores that one.
void TVoiceForm::selectText(QComboBox* list, const std::string& text)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    list->setCurrentIndex(std::max(0, VoiceLists::find(texts, CodePage::toQString(text))));
}

void TVoiceForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Loading the settings again then would discard what the user has changed but not
    // yet confirmed.
    if (event->spontaneous())
        return;
    // A sound server that came after the start brings its outputs now.
    if (ComboBox2->count() == 0 && m_context.session->refreshOutputs(m_context.readingInProgress()))
        ComboBox2->addItems(m_context.session->lists().outputs);
    // Runs after the outputs have been added, because it looks for the stored output among the
    // entries of ComboBox2.
    FormShow();
}

// Loads the current category's settings into the controls and lays out the window for it; CIni is
// only read. Several steps build on earlier ones: the voice is chosen before its format, and the
// XML choice before the persist box.
void TVoiceForm::FormShow()
{
    CIni* ini = m_context.ini;
    const int n = category();
    const bool reading = m_context.readingInProgress();
    // The output and the reset button, which also changes the output, are locked during a reading.
    ComboBox2->setEnabled(!reading);
    Button5->setEnabled(!reading);
    // The format and both listening buttons are locked only while a reading goes to a file; a
    // spoken reading leaves them usable.
    const bool formats = !(reading && ini->WAV_OUT);
    for (QWidget* w :
         {static_cast<QWidget*>(ComboBox3), static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4)})
        w->setEnabled(formats);

    static const char* const captions[] = {"Orvel- 本文の声の指定", "Orvel- コメントの声の指定",
                                           "Orvel- 行番号の声の指定", "Orvel- EOF通知の声の指定"};
    setWindowTitle(QString::fromUtf8(captions[n - 1]));
    // The body text has no page of its own, so its slot is null and the button bar follows the
    // voice page directly.
    QFrame* const pages[] = {nullptr, Panel_Comment, Panel_LineNo, Panel_Eof};
    int y = Panel_Voice->height();
    for (QFrame* p : pages) {
        if (!p)
            continue;
        p->setVisible(p == pages[n - 1]);
        if (p == pages[n - 1]) {
            p->move(0, y);
            y += p->height();
        }
    }
    Panel_Button->move(0, y);
    // The height is the sum of the visible pages. For line numbers that is 292 + 156 = 448, where
    // the button bar starts, plus its 42, giving 490. For the body text it is 292 + 42 = 334.
    setFixedSize(kWidth, y + Panel_Button->height());

    if (n == 2) {
        Edit2->setText(CodePage::toQString(ini->commentMarker()));
    } else if (n == 3) {
        Edit7->setText(CodePage::toQString(ini->LINENO_PRE));
        Edit8->setText(CodePage::toQString(ini->LINENO_SUF));
        TrackBar3->setValue(ini->LINENO_PITCH);
        TrackBar3Change();
        Edit9->setText(QString::number(ini->LINENO_SLNCE));
    } else if (n == 4) {
        TrackBar4->setValue(ini->EOF_PITCH);
        TrackBar4Change();
        Edit11->setText(CodePage::toQString(ini->EOF_MESSAGE));
    }

    // An empty voice shows the first enumerated voice, not the default one.
    if (ini->voiceOf(n).empty())
        ComboBox1->setCurrentIndex(0);
    else
        selectText(ComboBox1, ini->voiceOf(n));
    // With no outputs in the list, neither branch can select anything and the box stays without a
    // choice; storeFields allows for that.
    if (ini->audioOutOf(n).empty())
        ComboBox2->setCurrentIndex(0);
    else
        selectText(ComboBox2, ini->audioOutOf(n));
    // Must follow the choice of the voice: without a stored format, SelectFormatOfVoice takes the
    // native one of the voice now current in ComboBox1.
    if (ini->audioFormatOf(n).empty())
        SelectFormatOfVoice();
    else
        selectText(ComboBox3, ini->audioFormatOf(n));
    // The slider limits the value to its range: a stored 150 is shown as 100, and OK then stores
    // 100.
    TrackBar1->setValue(ini->volumeOf(n));
    TrackBar1Change();
    TrackBar2->setValue(ini->rateOf(n));
    TrackBar2Change();

    // Line numbers and the EOF notice have no XML or punctuation settings. Unchecking RadioButton1
    // triggers RadioButton1Click, which enables CheckBox1, so the loop that disables all four must
    // come last.
    if (n >= 3) {
        uncheckRadio(RadioButton1);
        uncheckRadio(RadioButton2);
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        for (QWidget* w : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                           static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2)})
            w->setEnabled(false);
    } else {
        const bool xml = (n == 1 ? ini->XML1 : ini->XML2) != 0;
        const bool persist = (n == 1 ? ini->PRESIST_XML1 : ini->PRESIST_XML2) != 0;
        for (QWidget* w : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                           static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2)})
            w->setEnabled(true);
        (xml ? RadioButton2 : RadioButton1)->setChecked(true);
        // Called directly because setChecked sends no signal when the button was already checked.
        // The loop above has just enabled CheckBox1, and without this call it would stay enabled
        // although XML is not interpreted.
        RadioButton1Click();
        // Relies on the enabled state just set: with persist stored as 1 but XML off, CheckBox1 is
        // disabled and therefore shown unchecked.
        CheckBox1->setChecked(persist && CheckBox1->isEnabled());
        CheckBox2->setChecked((n == 1 ? ini->PUNC_CHAR1 : ini->PUNC_CHAR2) != 0);
    }
}

// A voice picked by the user brings its native format along, replacing any format selected before.
void TVoiceForm::ComboBox1Change()
{
    SelectFormatOfVoice();
}

// Persisting XML makes sense only while XML is interpreted, so choosing not to interpret it clears
// the box as well as disabling it. When RadioButton1 is not checked the box is enabled but not
// checked again.
void TVoiceForm::RadioButton1Click()
{
    if (RadioButton1->isChecked()) {
        CheckBox1->setChecked(false);
        CheckBox1->setEnabled(false);
    } else {
        CheckBox1->setEnabled(true);
    }
}

// Resets only the controls for voice, format, output, volume and rate; the settings change when OK
// stores them. The values come from the spare voice, one after the other, so a failure on the way
// leaves the controls before it already reset.
void TVoiceForm::Button5Click()
{
    ComboBox1->setCurrentIndex(DefaultVoiceIndex);
    SelectFormatOfVoice();
    // Platform failures here are left to the general error report.
    SpVoice* spare = m_context.session->spareVoice();
    SpTokenPtr output;
    SP_CHECK(spare->get_AudioOutput(&output));
    QString text;
    if (output)
        SP_CHECK(output->GetDescription(0, &text));
    ComboBox2->setCurrentIndex(std::max(0, VoiceLists::find(lists().outputs, text)));
    int volume = 0, rate = 0;
    SP_CHECK(spare->get_Volume(&volume));
    TrackBar1->setValue(volume);
    SP_CHECK(spare->get_Rate(&rate));
    TrackBar2->setValue(rate);
}

void TVoiceForm::TrackBar1Change()
{
    Panel1->setText(QString::number(TrackBar1->value()));
}

void TVoiceForm::TrackBar2Change()
{
    Panel2->setText(QString::number(TrackBar2->value()));
}

void TVoiceForm::TrackBar3Change()
{
    Panel6->setText(QString::number(TrackBar3->value()));
}

void TVoiceForm::TrackBar4Change()
{
    Panel8->setText(QString::number(TrackBar4->value()));
}

// Reads the pause after a line number. A blank field means 0. For text that is no whole number it
// shows a message, puts the focus back into the field and returns false, leaving *value as it was.
bool TVoiceForm::ReadSilenceField(int* value)
{
    if (trimmed(Edit9).empty()) {
        *value = 0;
        return true;
    }
    int read = 0;
    if (!parseWholeNumber(Edit9->text(), &read)) {
        m_context.msg->ReportUtf8(MSG_INFO, "整数の値を指定してください");
        Edit9->setFocus();
        return false;
    }
    *value = read;
    return true;
}

// During a preview OK is only remembered and nothing is stored yet. Otherwise the dialog closes
// only if storeFields accepts the input; after a refusal it stays open with the focus in the field
// concerned.
void TVoiceForm::Button1Click()
{
    if (m_previewing) {
        m_pending = Pending::Ok;
        return;
    }
    if (storeFields())
        accept();
}

// Writes the controls into the settings of the current category only. The checks that can refuse
// the input come before the first write of their category, so a false result means the settings
// are unchanged; a new check belongs before the writes too.
bool TVoiceForm::storeFields()
{
    CIni* ini = m_context.ini;
    const int n = category();
    if (n == 2) {
        const std::string marker = trimmed(Edit2);
        if (marker.empty()) {
            m_context.msg->ReportUtf8(MSG_INFO, "コメント行の条件を指定してください");
            Edit2->setFocus();
            return false;
        }
        // At most three bytes go into IN_CMNT. No terminator is written, so the length beside it
        // says how many count: "//" stores two bytes and the length 2.
        const size_t count = std::min<size_t>(marker.size(), 3);
        std::memcpy(ini->IN_CMNT, marker.data(), count);
        ini->IN_CMNT_LEN = int(count);
    } else if (n == 3) {
        int silence = 0;
        if (!ReadSilenceField(&silence))
            return false;
        ini->LINENO_SLNCE = silence;
    }
    // The shown text is stored even if the user chose nothing: a voice setting that was empty
    // becomes the first voice's description after OK, as FormShow had selected that one.
    ini->voiceOf(n) = CodePage::fromQString(ComboBox1->currentText());
    // Without a sound server there is nothing to choose: the stored device stays.
    if (ComboBox2->count() > 0)
        ini->audioOutOf(n) = CodePage::fromQString(ComboBox2->currentText());
    ini->audioFormatOf(n) = CodePage::fromQString(ComboBox3->currentText());
    ini->volumeOf(n) = TrackBar1->value();
    ini->rateOf(n) = TrackBar2->value();
    if (n <= 2) {
        // Persist is stored as 1 only together with XML, the same rule RadioButton1Click keeps in
        // the controls.
        const std::uint8_t xml = RadioButton2->isChecked() ? 1 : 0;
        (n == 1 ? ini->XML1 : ini->XML2) = xml;
        (n == 1 ? ini->PRESIST_XML1 : ini->PRESIST_XML2) = xml && CheckBox1->isChecked() ? 1 : 0;
        (n == 1 ? ini->PUNC_CHAR1 : ini->PUNC_CHAR2) = CheckBox2->isChecked() ? 1 : 0;
    } else if (n == 3) {
        ini->LINENO_PRE = trimmed(Edit7);
        ini->LINENO_SUF = trimmed(Edit8);
        ini->LINENO_PITCH = TrackBar3->value();
    } else {
        ini->EOF_PITCH = TrackBar4->value();
        ini->EOF_MESSAGE = trimmed(Edit11);
    }
    return true;
}

// accept() and reject() both end here, so this one check covers every usual way of closing. It
// stores nothing itself: Button1Click has called storeFields before it accepts.
void TVoiceForm::done(int result)
{
    // Closing while a preview speaks waits until it has put everything back.
    if (m_previewing) {
        // Only the latest request is kept: Cancel after OK during the same preview leaves Cancel
        // pending.
        m_pending = result == QDialog::Accepted ? Pending::Ok : Pending::Cancel;
        return;
    }
    QDialog::done(result);
}
