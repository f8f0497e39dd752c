#include "dialogs/info/InfoFrm.h"

#include "dialogs/info/InfoFields.h"
#include "engine/ReadingSession.h"
#include "speech/SpVoice.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

namespace {

const QString kEngineProperties = QStringLiteral("EngineProperties");
const QString kAddRemoveWord = QStringLiteral("AddRemoveWord");

} // namespace

TInfoForm::TInfoForm(const DialogContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    using namespace InfoFields;
    setObjectName(QStringLiteral("InfoForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Orvel - Voice情報"));
    if (parent)
        setFont(parent->font());

    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(8, 8, 236, 252);
    Label7 = caption(QString(), this, 10, 266);
    Label7->resize(236, 18);

    caption(QStringLiteral("Attributes:"), this, 256, 8);
    const char* const names[] = {"Vendor", "Language", "Age", "Gender"};
    QLineEdit** fields[] = {&Edit1, &Edit2, &Edit3, &Edit4};
    for (int i = 0; i < 4; ++i) {
        *fields[i] = readOnlyField(this, 332, 30 + 28 * i, 196);
        fieldCaption(QString::fromLatin1(names[i]), *fields[i], 266, 32 + 28 * i);
    }
    Label5 = caption(QStringLiteral("This Voice is vendor prefered"), this, 266, 144);
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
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
        {ListBox1, "ListBox1"}, {Label7, "Label7"},  {Edit1, "Edit1"},   {Edit2, "Edit2"},
        {Edit3, "Edit3"},       {Edit4, "Edit4"},    {Label5, "Label5"}, {Button1, "Button1"},
        {Button2, "Button2"},   {Button3, "Button3"}};
    for (const auto& [object, name] : controls)
        object->setObjectName(QString::fromLatin1(name));

    ListBox1->setAccessibleName(QStringLiteral("Voiceの一覧"));
    Label7->setAccessibleDescription(QStringLiteral("Voiceの数"));
    Button2->setAccessibleDescription(QStringLiteral("選択したVoiceのエンジンの設定を開く"));
    Button3->setAccessibleDescription(QStringLiteral("選択したVoiceの語句の登録と削除を開く"));
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TInfoForm::ListBox1Click);
    connect(Button2, &QPushButton::clicked, this, &TInfoForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TInfoForm::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TInfoForm::accept);
    FormCreate();
}

// The list is the voice settings dialog's, as it was filled at start-up.
void TInfoForm::FormCreate()
{
    const QStringList voices = m_context.session ? m_context.session->lists().voices : QStringList();
    const QSignalBlocker quiet(ListBox1);
    ListBox1->addItems(voices);
    ListBox1->setCurrentRow(-1);
    Label7->setText(InfoFields::countLabel(ListBox1->count(), QStringLiteral("Voice")));
}

void TInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TInfoForm::FormShow()
{
    if (ListBox1->count() == 0)
        return;
    {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->setCurrentRow(0);
    }
    showInformation();
}

void TInfoForm::ListBox1Click()
{
    showInformation();
}

bool TInfoForm::selectVoice(int index)
{
    SpVoice* spare = m_context.session ? m_context.session->spareVoice() : nullptr;
    if (!spare)
        return false;
    SpObjectTokens tokens;
    SpTokenPtr token;
    return Succeeded(spare->GetVoices(QString(), QString(), &tokens)) &&
           Succeeded(tokens.Item(index, &token)) && Succeeded(spare->putref_Voice(token));
}

void TInfoForm::showInformation()
{
    const int index = ListBox1->currentRow();
    if (index < 0)
        return;
    for (QLineEdit* field : {Edit1, Edit2, Edit3, Edit4})
        field->clear();
    Label5->hide();
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    // Every failure here is silent: what could not be read stays empty.
    if (!selectVoice(index))
        return;
    SpVoice* spare = m_context.session->spareVoice();
    SpTokenPtr voice;
    if (Succeeded(spare->get_Voice(&voice)) && voice) {
        const InfoFields::VoiceFields fields = InfoFields::voiceFieldsOf(*voice);
        Edit1->setText(fields.vendor);
        Edit2->setText(fields.language);
        Edit3->setText(fields.age);
        Edit4->setText(fields.gender);
        Label5->setVisible(fields.preferred);
    }
    for (const auto& [button, type] :
         {std::pair{Button2, kEngineProperties}, std::pair{Button3, kAddRemoveWord}}) {
        bool supported = false;
        button->setEnabled(Succeeded(spare->IsUISupported(type, &supported)) && supported);
    }
}

QString TInfoForm::windowTitleFor(const QPushButton* button) const
{
    return Edit1->text() +
           (button == Button3 ? QStringLiteral(" Add Remove Word") : QStringLiteral(" Engine Properties"));
}

void TInfoForm::Button2Click()
{
    openEngineWindow(qobject_cast<QPushButton*>(sender()));
}

void TInfoForm::openEngineWindow(QPushButton* button)
{
    const int index = ListBox1->currentRow();
    if (index < 0 || !selectVoice(index))
        return;
    const QString type = button == Button3 ? kAddRemoveWord : kEngineProperties;
    // The engine's window reports its own failures, if any.
    m_context.session->spareVoice()->DisplayUI(this, windowTitleFor(button), type);
}
