#include "dialogs/lexicon/LAddFrm.h"

TLAddForm::TLAddForm(const DialogContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("LAddForm"));
    FormCreate();
}

void TLAddForm::FormCreate()
{
    if (m_context.failureMark())
        return;
}
