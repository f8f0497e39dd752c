#include "dialogs/lexicon/LexFrm.h"

#include "app/Startup.h"

TLexForm::TLexForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LexForm"));
    FormCreate();
}

void TLexForm::FormCreate()
{
    if (Startup::failureMark())
        return;
}
