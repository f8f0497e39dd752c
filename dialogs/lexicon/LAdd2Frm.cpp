#include "dialogs/lexicon/LAdd2Frm.h"

TLAdd2Form::TLAdd2Form(const DialogContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("LAdd2Form"));
    FormCreate();
}

void TLAdd2Form::FormCreate()
{
    if (m_context.failureMark())
        return;
}
