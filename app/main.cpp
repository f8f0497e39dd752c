// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "dialogs/platform/PlatformDialogs.h"
#include "dialogs/voice/VoiceFrm.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/PlatformWindows.h"
#include "speech/platform/VoiceCatalog.h"
#include "speech/sound/AudioOutputs.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// The installed voices and the sound server's outputs are what the start
// waits for longest. This thread fetches them while the main window is set
// up; the window's own calls then find them ready, or wait for the rest.
std::jthread fetchVoicesAndOutputs()
{
    return std::jthread([] {
        VoiceCatalog::voices();
        std::vector<SpTokenPtr> outputs;
        AudioOutputs::list(&outputs);
    });
}

// The windows in their order, the message loop while the start succeeded,
// and the end. An error raised here reaches the general error report.
void run(OrvelApplication& app, std::jthread fetching)
{
    StartOptions options;
    options.arguments = QCoreApplication::arguments().mid(1);
    TOrvelMain mainForm(options);
    Startup::step("main window");
    {
        TVoiceForm voiceForm(mainForm.dialogContext(), &mainForm);
        fetching.join();
        Startup::step("voice settings dialog");
        LexiconForms lexiconForms(&mainForm);
        // The windows voice objects show (DisplayUI) report through the main window.
        registerPlatformDialogs(mainForm.dialogContext());
        if (Startup::failureMark() == 0) {
            mainForm.show();
            Startup::step("main window shown");
            // The minimised window of the batch form is not painted before its reading.
            if (mainForm.BatchMode)
                lexiconForms.create();
            else
                lexiconForms.createAfterFirstPaint();
            InstanceServer server(InstanceServer::socketPath(kInstanceName),
                                  [&mainForm] { Startup::bringToFront(&mainForm); });
            app.exec();
            Startup::step("message loop ended");
        } else {
            lexiconForms.create();
        }
        SpPlatformWindows::unregisterAll();
    }
    // The main window saves the settings and releases the speech objects.
}

} // namespace

int main(int argc, char** argv)
{
    // Past a file size limit (ulimit -f) a write fails with EFBIG and is
    // reported as a full disk, instead of the program being killed.
    std::signal(SIGXFSZ, SIG_IGN);
    Startup::step("entry");
    CodePage::initFromLocale();
    SingleInstanceLock lock(kInstanceName);
    if (!lock.acquired())
        return secondStart(argc, argv);

    OrvelApplication app(argc, argv);
    Startup::setFailureMark(0);
    Startup::step("application");
    // Not before: the application changes the environment that the engines
    // and the sound-server client read.
    std::jthread fetching = fetchVoicesAndOutputs();

    // Voice objects raise their events on worker threads; they run here as
    // ordinary handlers while pending messages are processed.
    spSetEventDispatcher([&app](std::function<void()> call) {
        QMetaObject::invokeMethod(&app, std::move(call), Qt::QueuedConnection);
    });

    try {
        run(app, std::move(fetching));
    } catch (const std::exception& e) {
        OrvelApplication::reportError(QString::fromLocal8Bit(e.what()));
    }
    Startup::step("ended");
    spSetEventDispatcher(nullptr);
    return Startup::failureMark();
}
