#pragma once

#include <QDialog>

class TLexForm : public QDialog {
    Q_OBJECT

public:
    explicit TLexForm(QWidget* parent = nullptr);

private:
    void FormCreate();
};
