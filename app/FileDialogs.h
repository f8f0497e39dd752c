// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>

class CMsg;
class QObject;
class QWidget;

// What a shared file dialog is for; each has its filters, default extension
// and options. Open: SettingsFile, InputText, LexiconText; save: SettingsFile,
// WavOutput, LexiconText.
enum class FileVariant { SettingsFile, InputText, LexiconText, WavOutput };

// The open dialog; returns the chosen path, or an empty text when nothing was
// chosen (a refused name has been reported). initialName is offered when not empty.
QString ChooseOpenFile(QWidget* owner, FileVariant variant, CMsg* msg,
                       const QString& initialName = QString());

// The save dialog; creates the chosen file's folder when it is missing.
// Returns an empty text when cancelled or when the folder cannot be created.
QString ChooseSaveFile(QWidget* owner, FileVariant variant, CMsg* msg,
                       const QString& initialName = QString());

// Opens a file in the program the desktop associates with it; never through a
// shell. A failure of the desktop's open action is reported when it ends, as
// long as context lives.
void OpenInShell(const std::string& path, CMsg* msg, QObject* context);
