#include "app/Application.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/lexicon/LexFrm.h"
#include "dialogs/platform/PlatformDialogs.h"
#include "dialogs/voice/VoiceFrm.h"
#include "speech/platform/PlatformWindows.h"
#include "speech/core/SpTypes.h"

#include <QFont>

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    CodePage::initFromLocale();
    SingleInstanceLock lock(QStringLiteral("Orvel"));
    if (!lock.acquired())
        return 1; // another instance runs: leave it undisturbed

    OrvelApplication app(argc, argv);
    Startup::setFailureMark(0);

    // Voice objects raise their events on worker threads; they run here as
    // ordinary handlers while pending messages are processed.
    spSetEventDispatcher([&app](std::function<void()> call) {
        QMetaObject::invokeMethod(&app, std::move(call), Qt::QueuedConnection);
    });

    try {
        StartOptions options;
        options.arguments = QCoreApplication::arguments().mid(1);
        TOrvelMain mainForm(options);
        TVoiceForm voiceForm(mainForm.dialogContext(), &mainForm);
        TLAddForm lAddForm(mainForm.dialogContext(), &mainForm);
        TLAdd2Form lAdd2Form(mainForm.dialogContext(), &mainForm);
        TLexForm lexForm(mainForm.dialogContext(), &lAddForm, &lAdd2Form, &mainForm);
        // The windows voice objects show (DisplayUI) report through the main window.
        registerPlatformDialogs(mainForm.dialogContext());
        if (Startup::failureMark() == 0) {
            mainForm.show();
            app.exec();
        }
        SpPlatformWindows::unregisterAll();
    } catch (const std::exception& e) {
        OrvelApplication::reportError(QString::fromLocal8Bit(e.what()));
    }
    spSetEventDispatcher(nullptr);
    return Startup::failureMark();
}
