#include "dialogs/voice/VoiceFrm.h"

#include "app/MainFrm.h"
#include "app/Startup.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
TVoiceForm* g_voiceForm = nullptr;
}

TVoiceForm* VoiceForm() { return g_voiceForm; }

TVoiceForm::TVoiceForm(QWidget* parent) : QDialog(parent)
{
    g_voiceForm = this;
    setObjectName(QStringLiteral("VoiceForm"));
    FormCreate();
}

TVoiceForm::~TVoiceForm()
{
    if (g_voiceForm == this)
        g_voiceForm = nullptr;
}

void TVoiceForm::FormCreate()
{
    if (Startup::failureMark())
        return;
    TOrvelMain* main = OrvelMain();
    if (!main)
        return;
    main->VoiceDialogReady = true;
    if (main->BatchMode)
        QCoreApplication::postEvent(main, new QEvent(QEvent::Type(WM_START_READING)));
}
