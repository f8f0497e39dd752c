// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/info/InfoListDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The audio output information dialog, the voice information dialog's twin
// for devices. The spare voice object keeps the device selected last, which
// the voice settings dialog's reset button then takes as the default.
class TInfo2Form : public InfoListDialog {
    Q_OBJECT

public:
    explicit TInfo2Form(const DialogContext& context, QWidget* parent = nullptr);

    QLineEdit* Edit1;     // vendor
    QLineEdit* Edit2;     // technology
    QPushButton* Button2; // Audio Volume
    QPushButton* Button1; // 閉じる

    void Button2Click();
    // The title of the volume window: the selected entry's text.
    QString volumeWindowTitle() const;

private:
    void showInformation() override;
};
