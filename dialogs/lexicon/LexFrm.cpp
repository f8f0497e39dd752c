#include "dialogs/lexicon/LexFrm.h"

TLexForm::TLexForm(const DialogContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("LexForm"));
    FormCreate();
}

void TLexForm::FormCreate()
{
    if (m_context.failureMark())
        return;
}
