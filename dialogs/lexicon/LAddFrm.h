#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class TLAddForm : public QDialog {
    Q_OBJECT

public:
    explicit TLAddForm(const DialogContext& context, QWidget* parent = nullptr);

private:
    void FormCreate();

    DialogContext m_context;
};
