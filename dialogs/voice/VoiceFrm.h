#pragma once

#include <QDialog>

// The voice settings dialog: created once at start-up, after the main window.
class TVoiceForm : public QDialog {
    Q_OBJECT

public:
    explicit TVoiceForm(QWidget* parent = nullptr);

private:
    void FormCreate();
};

TVoiceForm* VoiceForm();
