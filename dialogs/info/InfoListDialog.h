// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class QLabel;
class QListWidget;
class SpVoice;

// What both information dialogs do with their list: it is the voice settings
// dialog's list as filled at start-up, the first entry is shown on opening,
// and each entry is made the spare voice object's before its fields are read.
class InfoListDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { Voice, AudioOutput };

    QListWidget* ListBox1; // voices or audio outputs
    QLabel* Label7;        // count

    void FormShow();
    void ListBox1Click();

protected:
    InfoListDialog(const DialogContext& context, Kind kind, int listHeight, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    // Makes entry `index` the spare object's voice or output; false on any failure.
    bool selectOnSpare(int index);
    SpVoice* spare() const;
    // Fills the fields from the selected entry; every failure is silent.
    virtual void showInformation() = 0;

private:
    DialogContext m_context;
    Kind m_kind;
};
