// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/info/Info2Frm.h"

#include "dialogs/info/InfoFields.h"
#include "speech/platform/SpVoice.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Shows the vendor and technology of the audio output chosen in the list and opens its volume
// window. Both jobs go through the spare voice object: the chosen row is first selected on it, and
// it is then asked for its output token or its user interface. The interface name here is used
// both to ask for support and to open the window, so the two must stay the same.
const QString kAudioVolume = QStringLiteral("AudioVolume");

} // namespace

TInfo2Form::TInfo2Form(const DialogContext& context, QWidget* parent)
    : InfoListDialog(context, Kind::AudioOutput, 200, parent)
{
    using namespace InfoFields;
    setObjectName(QStringLiteral("Info2Form"));
    setWindowTitle(QStringLiteral("Orvel - AudioOutput情報"));

    caption(QStringLiteral("Attributes:"), this, 256, 8);
    Edit1 = readOnlyField(this, 346, 30, 182);
    // The field has to exist first, since the caption takes its parent from it.
    fieldCaption(QStringLiteral("Vendor"), Edit1, 266, 32);
    Edit2 = readOnlyField(this, 346, 58, 182);
    fieldCaption(QStringLiteral("Technology"), Edit2, 266, 60);

    caption(QStringLiteral("User Interface:"), this, 256, 96);
    Button2 = new QPushButton(QStringLiteral("Audio Volume"), this);
    Button2->setGeometry(266, 118, 128, 26);
    Button1 = new QPushButton(QStringLiteral("閉じる"), this);
    Button1->setGeometry(448, 208, 80, 26);
    Button1->setDefault(true);
    setFixedSize(538, 242);

    const std::pair<QObject*, const char*> controls[] = {
        {Edit1, "Edit1"}, {Edit2, "Edit2"}, {Button1, "Button1"}, {Button2, "Button2"}};
    for (const auto& [object, name] : controls)
        object->setObjectName(QString::fromLatin1(name));

    ListBox1->setAccessibleName(QStringLiteral("AudioOutputの一覧"));
    Label7->setAccessibleDescription(QStringLiteral("AudioOutputの数"));
    Button2->setAccessibleDescription(QStringLiteral("選択したAudioOutputの音量を開く"));
    connect(Button2, &QPushButton::clicked, this, &TInfo2Form::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TInfo2Form::accept);
}

void TInfo2Form::showInformation()
{
    // With no row selected the fields and the button stay as they are.
    const int index = ListBox1->currentRow();
    if (index < 0)
        return;
    // Cleared before the selection is tried, so a failure can't leave the previous device's
    // details beside the new row.
    Edit1->clear();
    Edit2->clear();
    Button2->setEnabled(false);
    // Every failure here is silent: what could not be read stays empty.
    if (!selectOnSpare(index))
        return;
    SpTokenPtr output;
    // The token is checked as well as the result, because it is dereferenced below.
    if (Succeeded(spare()->get_AudioOutput(&output)) && output) {
        Edit1->setText(InfoFields::attributeOf(*output, QStringLiteral("Vendor")));
        Edit2->setText(InfoFields::attributeOf(*output, QStringLiteral("Technology")));
    }
    bool supported = false;
    // Enabled only when the query succeeds and also reports support.
    Button2->setEnabled(Succeeded(spare()->IsUISupported(kAudioVolume, &supported)) && supported);
}

QString TInfo2Form::volumeWindowTitle() const
{
    // Without a current item the title is just the suffix.
    const QListWidgetItem* item = ListBox1->currentItem();
    return (item ? item->text() : QString()) + QStringLiteral(" Audio Volume");
}

void TInfo2Form::Button2Click()
{
    const int index = ListBox1->currentRow();
    // The row is selected again so that the window belongs to the entry now highlighted; if that
    // fails, nothing opens.
    if (!selectOnSpare(index))
        return;
    // The volume window reports its own failures, if any.
    spare()->DisplayUI(this, volumeWindowTitle(), kAudioVolume);
}
