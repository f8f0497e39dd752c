// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/info/InfoFrm.h"

#include "dialogs/info/InfoFields.h"
#include "speech/platform/SpVoice.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Shows the attributes of the voice selected in the list and opens the engine's own windows for
// it. A change of row reaches showInformation through the base class, which makes the entry
// current on the session's spare voice object; the four fields, the vendor label and the two
// engine buttons are then set from that object. A click on an engine button selects the entry on
// the spare object again before the window opens, with a title built from the vendor field.
const QString kEngineProperties = QStringLiteral("EngineProperties");
const QString kAddRemoveWord = QStringLiteral("AddRemoveWord");

} // namespace

TInfoForm::TInfoForm(const DialogContext& context, QWidget* parent)
    : InfoListDialog(context, Kind::Voice, 252, parent)
{
    using namespace InfoFields;
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("Orvel - Voice情報"));

    caption(QStringLiteral("Attributes:"), this, 256, 8);
    const char* const names[] = {"Vendor", "Language", "Age", "Gender"};
    QLineEdit** fields[] = {&Edit1, &Edit2, &Edit3, &Edit4};
    // Rows stand 28 pixels apart: the fields get y = 30, 58, 86 and 114, and their captions sit
    // two pixels lower, at 32 to 116.
    for (int i = 0; i < 4; ++i) {
        *fields[i] = readOnlyField(this, 332, 30 + 28 * i, 196);
        fieldCaption(QString::fromLatin1(names[i]), *fields[i], 266, 32 + 28 * i);
    }
    Label5 = caption(QStringLiteral("This Voice is vendor prefered"), this, 266, 144);
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    // Bold text needs more room than the plain text did, so the label is sized again after the
    // font change.
    Label5->adjustSize();
    Label5->hide();

    caption(QStringLiteral("User Interface:"), this, 256, 176);
    Button2 = new QPushButton(QStringLiteral("Engine Properties"), this);
    Button2->setGeometry(266, 198, 128, 26);
    Button3 = new QPushButton(QStringLiteral("Add Remove Word"), this);
    Button3->setGeometry(400, 198, 128, 26);
    Button1 = new QPushButton(QStringLiteral("閉じる"), this);
    Button1->setGeometry(448, 260, 80, 26);
    Button1->setDefault(true);
    setFixedSize(538, 294);

    const std::pair<QObject*, const char*> controls[] = {
        {Edit1, "Edit1"},   {Edit2, "Edit2"},     {Edit3, "Edit3"},     {Edit4, "Edit4"},
        {Label5, "Label5"}, {Button1, "Button1"}, {Button2, "Button2"}, {Button3, "Button3"}};
    for (const auto& [object, name] : controls)
        object->setObjectName(QString::fromLatin1(name));

    ListBox1->setAccessibleName(QStringLiteral("Voiceの一覧"));
    Label7->setAccessibleDescription(QStringLiteral("Voiceの数"));
    Button2->setAccessibleDescription(QStringLiteral("選択したVoiceのエンジンの設定を開く"));
    Button3->setAccessibleDescription(QStringLiteral("選択したVoiceの語句の登録と削除を開く"));
    // Both buttons share one slot, which tells them apart by the sender of the signal.
    connect(Button2, &QPushButton::clicked, this, &TInfoForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TInfoForm::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TInfoForm::accept);
}

void TInfoForm::showInformation()
{
    const int index = ListBox1->currentRow();
    if (index < 0)
        return;
    // The previous voice's details go before the new voice is selected, so an early return cannot
    // leave them beside the wrong entry.
    for (QLineEdit* field : {Edit1, Edit2, Edit3, Edit4})
        field->clear();
    Label5->hide();
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    // Every failure here is silent: what could not be read stays empty.
    if (!selectOnSpare(index))
        return;
    SpTokenPtr voice;
    if (Succeeded(spare()->get_Voice(&voice)) && voice) {
        const InfoFields::VoiceFields fields = InfoFields::voiceFieldsOf(*voice);
        Edit1->setText(fields.vendor);
        Edit2->setText(fields.language);
        Edit3->setText(fields.age);
        Edit4->setText(fields.gender);
        Label5->setVisible(fields.preferred);
    }
    for (const auto& [button, type] :
         {std::pair{Button2, kEngineProperties}, std::pair{Button3, kAddRemoveWord}}) {
        // Starts at false for each button, so a failed query leaves the button disabled just as a
        // "no" from the engine does.
        bool supported = false;
        button->setEnabled(Succeeded(spare()->IsUISupported(type, &supported)) && supported);
    }
}

QString TInfoForm::windowTitleFor(const QPushButton* button) const
{
    // A vendor "X" gives "X Add Remove Word" for Button3; every other button gets the Engine
    // Properties title.
    return Edit1->text() +
           (button == Button3 ? QStringLiteral(" Add Remove Word") : QStringLiteral(" Engine Properties"));
}

void TInfoForm::Button2Click()
{
    // sender() is null when this is called directly and not by a signal; the null button then
    // counts as Engine Properties.
    openEngineWindow(qobject_cast<QPushButton*>(sender()));
}

void TInfoForm::openEngineWindow(QPushButton* button)
{
    const int index = ListBox1->currentRow();
    // The session owns the spare object, so its voice is set again here and not assumed from the
    // last display. With no row selected the index is -1, which selectOnSpare refuses.
    if (!selectOnSpare(index))
        return;
    const QString type = button == Button3 ? kAddRemoveWord : kEngineProperties;
    // The engine's window reports its own failures, if any.
    spare()->DisplayUI(this, windowTitleFor(button), type);
}
