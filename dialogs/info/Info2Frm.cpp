#include "dialogs/info/Info2Frm.h"

#include "dialogs/info/InfoFields.h"
#include "engine/ReadingSession.h"
#include "speech/SpVoice.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

namespace {

const QString kAudioVolume = QStringLiteral("AudioVolume");

} // namespace

TInfo2Form::TInfo2Form(const DialogContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    using namespace InfoFields;
    setObjectName(QStringLiteral("Info2Form"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Orvel - AudioOutput情報"));
    if (parent)
        setFont(parent->font());

    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(8, 8, 236, 200);
    Label7 = caption(QString(), this, 10, 214);
    Label7->resize(236, 18);

    caption(QStringLiteral("Attributes:"), this, 256, 8);
    Edit1 = readOnlyField(this, 346, 30, 182);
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

    const std::pair<QObject*, const char*> controls[] = {{ListBox1, "ListBox1"}, {Label7, "Label7"},
                                                         {Edit1, "Edit1"},       {Edit2, "Edit2"},
                                                         {Button1, "Button1"},   {Button2, "Button2"}};
    for (const auto& [object, name] : controls)
        object->setObjectName(QString::fromLatin1(name));

    ListBox1->setAccessibleName(QStringLiteral("AudioOutputの一覧"));
    Label7->setAccessibleDescription(QStringLiteral("AudioOutputの数"));
    Button2->setAccessibleDescription(QStringLiteral("選択したAudioOutputの音量を開く"));
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TInfo2Form::ListBox1Click);
    connect(Button2, &QPushButton::clicked, this, &TInfo2Form::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TInfo2Form::accept);
    FormCreate();
}

// The list is the voice settings dialog's, as it was filled at start-up.
void TInfo2Form::FormCreate()
{
    const QStringList outputs = m_context.session ? m_context.session->lists().outputs : QStringList();
    const QSignalBlocker quiet(ListBox1);
    ListBox1->addItems(outputs);
    ListBox1->setCurrentRow(-1);
    Label7->setText(InfoFields::countLabel(ListBox1->count(), QStringLiteral("Audio Output")));
}

void TInfo2Form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TInfo2Form::FormShow()
{
    if (ListBox1->count() == 0)
        return;
    {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->setCurrentRow(0);
    }
    showInformation();
}

void TInfo2Form::ListBox1Click()
{
    showInformation();
}

bool TInfo2Form::selectOutput(int index)
{
    SpVoice* spare = m_context.session ? m_context.session->spareVoice() : nullptr;
    if (!spare)
        return false;
    SpObjectTokens tokens;
    SpTokenPtr token;
    return Succeeded(spare->GetAudioOutputs(QString(), QString(), &tokens)) &&
           Succeeded(tokens.Item(index, &token)) && Succeeded(spare->putref_AudioOutput(token));
}

void TInfo2Form::showInformation()
{
    const int index = ListBox1->currentRow();
    if (index < 0)
        return;
    Edit1->clear();
    Edit2->clear();
    Button2->setEnabled(false);
    // Every failure here is silent: what could not be read stays empty.
    if (!selectOutput(index))
        return;
    SpVoice* spare = m_context.session->spareVoice();
    SpTokenPtr output;
    if (Succeeded(spare->get_AudioOutput(&output)) && output) {
        Edit1->setText(InfoFields::attributeOf(*output, QStringLiteral("Vendor")));
        Edit2->setText(InfoFields::attributeOf(*output, QStringLiteral("Technology")));
    }
    bool supported = false;
    Button2->setEnabled(Succeeded(spare->IsUISupported(kAudioVolume, &supported)) && supported);
}

QString TInfo2Form::volumeWindowTitle() const
{
    const QListWidgetItem* item = ListBox1->currentItem();
    return (item ? item->text() : QString()) + QStringLiteral(" Audio Volume");
}

void TInfo2Form::Button2Click()
{
    const int index = ListBox1->currentRow();
    if (index < 0 || !selectOutput(index))
        return;
    // The volume window reports its own failures, if any.
    m_context.session->spareVoice()->DisplayUI(this, volumeWindowTitle(), kAudioVolume);
}
