// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window as every window test starts it: in a folder of the test's
// own, on a settings file the test describes, with its voice settings dialog,
// messages recorded instead of shown.
#include "app/MainFrm.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/TestSettings.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class TVoiceForm;

// The window and its voice settings dialog, which the window owns, made as
// the program makes them at start-up.
struct StartedWindow {
    std::unique_ptr<TOrvelMain> main;
    TVoiceForm* voiceForm = nullptr; // the window's child
};
StartedWindow startWindow(const StartOptions& options);

class WindowTest : public ::testing::Test {
protected:
    // A folder of its own as the program folder and the current folder, no
    // failure mark left by another test, and voice events delivered through
    // the event loop, as the program delivers them.
    void SetUp() override;
    void TearDown() override;

    // The window on these settings (none: no settings file is named, and the
    // default one of the test's folder is read if there), with its voice
    // settings dialog, which must find the voices and sound devices.
    void start(const TestSettings& settings = {});
    // The same, and then shown and the active window.
    void startShown(const TestSettings& settings = {});
    // The window alone, on this command line; no voice settings dialog.
    std::unique_ptr<TOrvelMain> openWindow(const QStringList& arguments = {});
    // Shows the window and waits until it is the active one.
    void showActive();

    // Settings for reading in.txt, which gets the text, into out.wav (or to
    // the sound device), the American English voice reading body and comments.
    TestSettings readingOf(const std::string& text, bool wav = true);

    // How the window is started: the test's folder as its program folder.
    StartOptions options(const QStringList& arguments);

    std::string path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

    QTemporaryDir dir;
    RecordingPresenter presenter;
    // What the window's speech objects are made of; nullptr: the program's own.
    std::shared_ptr<TestProvider> provider;
    std::unique_ptr<TOrvelMain> main;
    // The window owns it: gone with the window, also when a test ends the window early.
    QPointer<TVoiceForm> voiceForm;
};
