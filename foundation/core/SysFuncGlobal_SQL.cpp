// SQL batch buffer 1: statements gathered for the next batch operation.
#include "SysFuncGlobal.h"

bool sfg_AddSQL(const QString &statement, const QString &mode)
{
    if (UpperCaseAscii(mode) == QLatin1String("NEW"))
        memSQL1->Clear();
    memSQL1->Add(statement, u" ;");
    return true;
}
