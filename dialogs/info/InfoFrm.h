#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The voice information dialog: the installed voices and the attributes of
// the one selected, with the engine's own windows where it has them. Made
// anew for every showing; it works on the spare voice object and leaves it
// at the voice selected last.
class TInfoForm : public QDialog {
    Q_OBJECT

public:
    explicit TInfoForm(const DialogContext& context, QWidget* parent = nullptr);

    QListWidget* ListBox1;
    QLabel* Label7;       // count
    QLineEdit* Edit1;     // vendor
    QLineEdit* Edit2;     // language
    QLineEdit* Edit3;     // age
    QLineEdit* Edit4;     // gender
    QLabel* Label5;       // vendor preferred
    QPushButton* Button2; // Engine Properties
    QPushButton* Button3; // Add Remove Word
    QPushButton* Button1; // 閉じる

    void FormShow();
    void ListBox1Click();
    void Button2Click(); // both user interface buttons
    // The title and type of the window a user interface button opens.
    QString windowTitleFor(const QPushButton* button) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void showInformation();
    void openEngineWindow(QPushButton* button);
    bool selectVoice(int index);

    DialogContext m_context;
};
