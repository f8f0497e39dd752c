// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/info/InfoListDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The voice information dialog: the installed voices and the attributes of
// the one selected, with the engine's own windows where it has them. Made
// anew for every showing; it works on the spare voice object and leaves it
// at the voice selected last.
class TInfoForm : public InfoListDialog {
    Q_OBJECT

public:
    explicit TInfoForm(const DialogContext& context, QWidget* parent = nullptr);

    QLineEdit* Edit1;     // vendor
    QLineEdit* Edit2;     // language
    QLineEdit* Edit3;     // age
    QLineEdit* Edit4;     // gender
    QLabel* Label5;       // vendor preferred
    QPushButton* Button2; // Engine Properties
    QPushButton* Button3; // Add Remove Word
    QPushButton* Button1; // 閉じる

    void Button2Click(); // both user interface buttons
    // The title and type of the window a user interface button opens.
    QString windowTitleFor(const QPushButton* button) const;

private:
    void showInformation() override;
    void openEngineWindow(QPushButton* button);
};
