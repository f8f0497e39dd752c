#pragma once

#include <QDialog>

class TLAddForm : public QDialog {
    Q_OBJECT

public:
    explicit TLAddForm(QWidget* parent = nullptr);

private:
    void FormCreate();
};
