#pragma once

#include "dialogs/DialogContext.h"

#include <QDialog>

class TLAdd2Form : public QDialog {
    Q_OBJECT

public:
    explicit TLAdd2Form(const DialogContext& context, QWidget* parent = nullptr);

private:
    void FormCreate();

    DialogContext m_context;
};
