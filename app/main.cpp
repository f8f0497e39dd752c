#include "app/Application.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/lexicon/LexFrm.h"
#include "dialogs/platform/PlatformDialogs.h"
#include "dialogs/voice/VoiceFrm.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/PlatformWindows.h"

#include <QFont>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

const QString kInstanceName = QStringLiteral("Orvel");

// Another instance runs. The batch form ends without a word, leaving it
// undisturbed; any other start brings its window to the front and says so,
// in English where the terminal's character set has no Japanese.
int secondStart(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (Startup::isBatchCommandLine(args) ||
        !InstanceServer::requestRaise(InstanceServer::socketPath(kInstanceName)))
        return 1;
    const QString japanese =
        QStringLiteral("[Orvel] Orvelは起動しています。そのウィンドウを前面に表示しました");
    std::string text = CodePage::fromQStringSubstituting(japanese);
    if (CodePage::toQString(text) != japanese)
        text = "[Orvel] Orvel is already running: its window is brought to the front";
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    CodePage::initFromLocale();
    SingleInstanceLock lock(kInstanceName);
    if (!lock.acquired())
        return secondStart(argc, argv);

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
            InstanceServer server(InstanceServer::socketPath(kInstanceName),
                                  [&mainForm] { Startup::bringToFront(&mainForm); });
            app.exec();
        }
        SpPlatformWindows::unregisterAll();
    } catch (const std::exception& e) {
        OrvelApplication::reportError(QString::fromLocal8Bit(e.what()));
    }
    spSetEventDispatcher(nullptr);
    return Startup::failureMark();
}
