#include "dialogs/lexicon/LAdd2Frm.h"

#include "app/Startup.h"

TLAdd2Form::TLAdd2Form(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LAdd2Form"));
    FormCreate();
}

void TLAdd2Form::FormCreate()
{
    if (Startup::failureMark())
        return;
}
