// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/options/OptFrm.h"

#include "base/Msg.h"
#include "dialogs/WholeNumber.h"
#include "settings/Ini.h"
#include "share/icons/ProgramIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

// Shows the program's version and credits and edits three settings: the maximum input line size,
// the reading of Aozora markup and the quality of compressed audio. Showing the dialog copies the
// settings into the controls, and closing it checks the size and copies them back. Each way of
// closing goes through done, so there is no exit that discards changes, and an invalid size keeps
// the dialog open.
constexpr int kDefaultSize = 4;

QLabel* text(const char* utf8, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(QString::fromUtf8(utf8), parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

TOptForm::TOptForm(const DialogContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("OptForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Orvel"));
    // As a separate window the dialog would not take over the parent's font by itself.
    if (parent)
        setFont(parent->font());

    // The about panel.
    auto* about = new QFrame(this);
    about->setGeometry(8, 8, 344, 84);
    about->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* picture = new QFrame(about);
    picture->setGeometry(8, 8, 36, 36);
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Image1 = new QLabel(picture);
    Image1->setGeometry(2, 2, 32, 32);
    Image1->setPixmap(programIcon().pixmap(32, 32));
    Image1->setAccessibleName(QStringLiteral("Orvelのアイコン"));
    Label1 = new QLabel(QStringLiteral("Orvel  Version " ORVEL_VERSION), about);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->move(56, 10);
    Label1->adjustSize();
    // The licence, and the credit the kanji readings' dictionary asks for.
    auto* credits = new QLabel(QStringLiteral("GPL-3.0-or-later のフリーソフトウェアです。\n"
                                              "漢字の読みは KANJIDIC（© EDRDG、CC BY-SA 4.0）によります。"),
                               about);
    credits->setObjectName(QStringLiteral("Credits"));
    credits->setGeometry(56, 32, 284, 46);
    credits->setWordWrap(true);
    credits->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* group = new QGroupBox(QStringLiteral("入力として受け付ける一行の最大サイズ"), this);
    group->setGeometry(8, 100, 344, 178);
    Edit1 = new QLineEdit(group);
    Edit1->setGeometry(12, 26, 80, 22);
    // The explicit name gives a screen reader the group's title along with the unit; the buddy
    // label alone would offer just the unit.
    Edit1->setAccessibleName(group->title() + QStringLiteral("（Kバイト）"));
    text("Kバイト", group, 98, 29)->setBuddy(Edit1);
    Button1 = new QPushButton(QStringLiteral("デフォルトに戻す"), group);
    Button1->setGeometry(196, 24, 136, 26);
    Button1->setAccessibleDescription(QStringLiteral("%1 Kバイトに戻す").arg(kDefaultSize));
    auto* note = new QFrame(group);
    note->setGeometry(12, 60, 320, 108);
    note->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const char* const lines[] = {"注意", "システム環境によっては", "ここであまり大きなサイズを指定して",
                                 "実際にそのサイズの行を処理しようとすると",
                                 "Voiceエンジンが処理しきれないことがあります。"};
    // The bound must match the number of lines. Rows 20 pixels apart start at 6 and end with one
    // at 86, inside the frame's height of 108.
    for (int i = 0; i < 5; ++i)
        text(lines[i], note, 10, 6 + 20 * i)->setObjectName(QStringLiteral("Note%1").arg(i + 1));

    // The position follows from the fixed geometry: the group above ends at 278, and this box, 56
    // high, ends at 342, just above the check box at 350. Changing one height means moving what
    // lies below.
    createQualityBox(286);
    CheckBox1 = new QCheckBox(QStringLiteral("青空文庫のルビ・注記・くの字点を読み分ける"), this);
    CheckBox1->setGeometry(12, 350, 340, 24);
    CheckBox1->setAccessibleDescription(
        QStringLiteral("オフにすると《》［＃］／＼などの記号をほかの文字と同じに読みます"));

    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setGeometry(272, 382, 80, 26);
    Button2->setDefault(true);
    setFixedSize(360, 416);

    Image1->setObjectName(QStringLiteral("Image1"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &TOptForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOptForm::accept);
}

// One choice for Ogg Vorbis, Opus and MP3 files; WAV and FLAC keep every sample.
void TOptForm::createQualityBox(int top)
{
    auto* group = new QGroupBox(QStringLiteral("圧縮した音声ファイル（.ogg .opus .mp3）の音質"), this);
    group->setGeometry(8, top, 344, 56);
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(12, 24, 320, 24);
    ComboBox1->setAccessibleName(group->title());
    // Opus and MP3 per voice channel; Vorbis varies with the sound around the same.
    const char* const levels[] = {
        "1 最小（Opus 16 kbps / MP3 32 kbps）", "2 小（Opus 20 kbps / MP3 40 kbps）",
        "3 標準（Opus 24 kbps / MP3 48 kbps）", "4 高（Opus 32 kbps / MP3 64 kbps）",
        "5 最高（Opus 48 kbps / MP3 96 kbps）"};
    for (const char* level : levels)
        ComboBox1->addItem(QString::fromUtf8(level));
}

void TOptForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Reloading then would overwrite what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TOptForm::FormShow()
{
    Edit1->setText(QString::number(m_context.ini->MAX_IN_SIZE));
    CheckBox1->setChecked(m_context.ini->AOZORA != 0);
    // Levels count from 1 and positions from 0, so level 3 selects the third entry at index 2. A
    // level of 0 gives index -1, which selects nothing and is stored as 0 again on closing.
    ComboBox1->setCurrentIndex(m_context.ini->OUT_QUALITY - 1);
    Edit1->deselect();
    Edit1->setCursorPosition(1);
}

// Changes the field alone; the setting follows when the dialog closes.
void TOptForm::Button1Click()
{
    Edit1->setText(QString::number(kDefaultSize));
}

// Returns whether the dialog may close. The size is checked before anything is assigned, so a
// rejected entry leaves the three settings untouched. An empty field skips the parser and stores
// 4, "12" stores 12, and a single blank brings up the message.
bool TOptForm::FormCloseQuery()
{
    // Only an exactly empty field means the default; blanks are no number.
    int value = kDefaultSize;
    if (!Edit1->text().isEmpty() && !parseWholeNumber(Edit1->text(), &value)) {
        m_context.msg->ReportUtf8(MSG_INFO, "整数の値を指定してください");
        Edit1->setFocus();
        return false;
    }
    m_context.ini->MAX_IN_SIZE = value;
    m_context.ini->AOZORA = CheckBox1->isChecked() ? 1 : 0;
    m_context.ini->OUT_QUALITY = ComboBox1->currentIndex() + 1;
    return true;
}

// OK, the close box and Escape all end here.
void TOptForm::done(int result)
{
    // Returning without calling QDialog::done keeps the dialog open with the focus on the size.
    // This also holds back the close box and Escape, which QDialog routes here through reject.
    if (!FormCloseQuery())
        return;
    QDialog::done(result);
}
