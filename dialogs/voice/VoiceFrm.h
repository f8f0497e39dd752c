#pragma once

#include <QDialog>

// The voice settings dialog: created once at start-up, after the main window.
class TVoiceForm : public QDialog {
    Q_OBJECT

public:
    explicit TVoiceForm(QWidget* parent = nullptr);
    ~TVoiceForm() override;

    // The category whose voice is being set, 1..4.
    int Category = 1;

private:
    void FormCreate();
};

TVoiceForm* VoiceForm();
