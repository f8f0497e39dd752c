// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Options and about: the program's name and version, the longest input
// line a reading accepts, the quality of compressed audio files, and whether Aozora Bunko's signs are
// read as such. Every way of closing goes through the close check, which stores the value or keeps the
// dialog open.
class TOptForm : public QDialog {
    Q_OBJECT

public:
    explicit TOptForm(const DialogContext& context, QWidget* parent = nullptr);

    QLabel* Image1;       // the program's picture
    QLabel* Label1;       // name and version
    QLineEdit* Edit1;     // MAX_IN_SIZE
    QPushButton* Button1; // デフォルトに戻す
    QCheckBox* CheckBox1; // AOZORA
    QPushButton* Button2; // OK
    QComboBox* ComboBox1; // OUT_QUALITY: the compressed audio files' quality

    void FormShow();
    void Button1Click();
    // Stores the field in MAX_IN_SIZE and the box in AOZORA; false (with its
    // message, nothing stored) when the field is no number.
    bool FormCloseQuery();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createQualityBox(int top);
    DialogContext m_context;
};
