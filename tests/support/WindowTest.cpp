// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/WindowTest.h"

#include "app/Startup.h"
#include "dialogs/voice/VoiceFrm.h"
#include "tests/support/Events.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTest>

// Builds the main window with its voice settings dialog for a test and takes both down afterwards.
// Settings become a file in the test's folder, whose path is the window's one command-line
// argument; empty settings pass no argument. SetUp runs first, making that folder current and
// installing the queued event dispatcher.
StartedWindow startWindow(const StartOptions& options)
{
    StartedWindow window;
    window.main = std::make_unique<TOrvelMain>(options);
    window.voiceForm = new TVoiceForm(window.main->dialogContext(), window.main.get());
    return window;
}

void WindowTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    Startup::setFailureMark(0);
    QDir::setCurrent(dir.path());
    installQueuedEventDispatcher();
}

void WindowTest::TearDown()
{
    // Null when start() never made the dialog or the test already destroyed the window, as the
    // QPointer clears itself.
    if (voiceForm)
        voiceForm->hide();
    // The window is destroyed while the event dispatcher is still installed.
    main.reset();
    spSetEventDispatcher(nullptr);
    Startup::setFailureMark(0);
}

StartOptions WindowTest::options(const QStringList& arguments)
{
    StartOptions options;
    options.arguments = arguments;
    options.programFolder = dir.path();
    options.presenter = &presenter;
    options.provider = provider;
    return options;
}

std::unique_ptr<TOrvelMain> WindowTest::openWindow(const QStringList& arguments)
{
    return std::make_unique<TOrvelMain>(options(arguments));
}

void WindowTest::start(const TestSettings& settings)
{
    QStringList arguments;
    if (!settings.empty()) {
        const QString file = dir.filePath(QStringLiteral("start.ini"));
        ASSERT_TRUE(writeFile(file, settings.text()));
        arguments = {file};
    }
    StartedWindow window = startWindow(options(arguments));
    main = std::move(window.main);
    voiceForm = window.voiceForm;
    ASSERT_TRUE(main->VoiceDialogReady) << presenter.dump();
}

void WindowTest::startShown(const TestSettings& settings)
{
    // A failed ASSERT returns only from start(); without this check showActive() could dereference
    // a null main.
    ASSERT_NO_FATAL_FAILURE(start(settings));
    showActive();
}

void WindowTest::showActive()
{
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 30000));
}

TestSettings WindowTest::readingOf(const std::string& text, bool wav)
{
    // Written at once, before any window starts. With wav false, OUT_WAV stays set and WAV_OUT
    // becomes OFF.
    writeFile(path("in.txt"), text);
    return TestSettings()
        .file("IN_TEXT", path("in.txt"))
        .file("OUT_WAV", path("out.wav"))
        .file("WAV_OUT", wav)
        .voice("VOICE1", "eSpeak NG English (America)")
        .voice("VOICE2", "eSpeak NG English (America)");
}
