// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class CIni;
class CMsg;
class QWidget;
class ReadingSession;

// What a dialog is given by the window that creates it: the settings record,
// the reporter, the reading session, and the few things it may ask of the
// window. Dialogs reach nothing else of it.
struct DialogContext {
    CIni* ini = nullptr;
    CMsg* msg = nullptr;
    ReadingSession* session = nullptr;

    // The start-up failure mark: later start-up steps do nothing once it is set.
    std::function<int()> failureMark;
    std::function<void(int mark)> setFailureMark;
    // The window runs the batch form: it reads to the audio devices at once and ends.
    std::function<bool()> batchForm;
    // A reading runs (paused or not).
    std::function<bool()> readingInProgress;
    // Gives a category's voice object its settings; false (reported) on a failure.
    std::function<bool(int category)> applyVoiceSettings;
    // The voice settings are known and the category voices configured: the
    // window sets its lexicon menu and may start its batch reading.
    std::function<void(bool japaneseVoice, bool englishVoice)> voiceDialogReady;
    // Which voices the voice settings dialog found installed.
    std::function<bool()> hasJapaneseVoice;
    std::function<bool()> hasEnglishVoice;
    // The shared save (or open) dialog for lexicon text files, owned by owner:
    // the chosen path, or an empty text when nothing was chosen.
    std::function<QString(QWidget* owner, bool save)> chooseLexiconFile;
};
