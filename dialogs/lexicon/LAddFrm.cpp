#include "dialogs/lexicon/LAddFrm.h"

#include "app/Startup.h"

TLAddForm::TLAddForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LAddForm"));
    FormCreate();
}

void TLAddForm::FormCreate()
{
    if (Startup::failureMark())
        return;
}
