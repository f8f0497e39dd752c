#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The audio output information dialog, the voice information dialog's twin
// for devices. The spare voice object keeps the device selected last, which
// the voice settings dialog's reset button then takes as the default.
class TInfo2Form : public QDialog {
    Q_OBJECT

public:
    explicit TInfo2Form(const DialogContext& context, QWidget* parent = nullptr);

    QListWidget* ListBox1;
    QLabel* Label7;       // count
    QLineEdit* Edit1;     // vendor
    QLineEdit* Edit2;     // technology
    QPushButton* Button2; // Audio Volume
    QPushButton* Button1; // 閉じる

    void FormShow();
    void ListBox1Click();
    void Button2Click();
    // The title of the volume window: the selected entry's text.
    QString volumeWindowTitle() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void showInformation();
    bool selectOutput(int index);

    DialogContext m_context;
};
