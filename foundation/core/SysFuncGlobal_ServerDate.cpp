// The database server's date, read through the common database.
#include "DataCMN.h"
#include "SysFuncGlobal.h"

// Returns the date part of the server's current_timestamp as the driver renders it. It returns
// "Not Found" when no row comes back or the query fails, and a failure is also reported as
// SFG-007. The function uses cData->vcLoadQuery1 and always leaves it closed.
QString sfg_GetServerDate()
{
    QString result = QStringLiteral("Not Found");
    TADOQuery *query = cData->vcLoadQuery1;
    QString message;
    bool failed = false;
    try {
        if (query->Active())
            query->Close();
        query->SQL.Clear();
        query->SQL.Add(QStringLiteral("SELECT current_timestamp as SDate"));
        query->Open();
        if (!query->Eof())
            result = sfg_DatePart(query->FieldByName(QStringLiteral("SDate")).AsString());
    } catch (const Exception &e) {
        failed = true;
        message = e.Message();
    }
    if (failed)
        sfg_ShowError(QStringLiteral("SFG-007"),
                      QStringLiteral("Error reading GetServerDate") + CR + CR + message,
                      QStringLiteral("SysFuncGlobal"), QStringLiteral("sfg_GetServerDate"));
    if (query->Active())
        query->Close();
    return result;
}

QString sfg_GetServerDateAdd(qint32 days)
{
    // Parses the server text with StrToDate and skips addDays for zero. The result is written as
    // year/month/day with the month and day padded to two digits.
    QDate date = StrToDate(sfg_GetServerDate());
    if (days != 0)
        date = date.addDays(days);
    date = StrToDate(DateToStr(date));
    return QStringLiteral("%1/%2/%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}
