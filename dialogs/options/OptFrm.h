#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Options and about: the program's name and version, the longest input
// line a reading accepts and the quality of compressed audio files. Every way of closing goes through the
// close check, which stores the value or keeps the dialog open.
class TOptForm : public QDialog {
    Q_OBJECT

public:
    explicit TOptForm(const DialogContext& context, QWidget* parent = nullptr);

    QLabel* Image1;       // the program's picture
    QLabel* Label1;       // name and version
    QLineEdit* Edit1;     // MAX_IN_SIZE
    QPushButton* Button1; // デフォルトに戻す
    QPushButton* Button2; // OK
    QComboBox* ComboBox1; // OUT_QUALITY: the compressed audio files' quality

    void FormShow();
    void Button1Click();
    // Stores the field in MAX_IN_SIZE; false (with its message) when it is no number.
    bool FormCloseQuery();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createQualityBox(int top);
    DialogContext m_context;
};
