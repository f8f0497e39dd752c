#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class TLexForm : public QDialog {
    Q_OBJECT

public:
    explicit TLexForm(const DialogContext& context, QWidget* parent = nullptr);

private:
    void FormCreate();

    DialogContext m_context;
};
