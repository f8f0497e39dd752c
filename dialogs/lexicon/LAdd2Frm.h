#pragma once

#include <QDialog>

class TLAdd2Form : public QDialog {
    Q_OBJECT

public:
    explicit TLAdd2Form(QWidget* parent = nullptr);

private:
    void FormCreate();
};
