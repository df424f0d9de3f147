// The message lookup in the common database's table vcErrorMessages.
#include "DataCMN.h"
#include "SysFuncGlobal.h"

namespace {
// The text as an SQL string literal: every single quote doubled, in quotes.
QString SqlLiteral(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
}
} // namespace

// Fills sLastError and sLastComment from the row that matches the current suite code and the
// number, then returns true. No row, or a failed query, returns false with both left empty. It
// shares cData->vcQuery1, closing whatever that query held first; on success the query stays open.
bool sfg_GetErrorMessage(qint32 errorNo)
{
    sLastError.clear();
    sLastComment.clear();

    TADOQuery *query = cData->vcQuery1;
    query->Close();
    query->SQL.Clear();
    query->SQL.Add(QStringLiteral("SELECT [ErrorNo], [Message], [Comment] "));
    query->SQL.Add(QStringLiteral(" FROM vcErrorMessages WITH (NOLOCK) "));
    query->SQL.Add(QStringLiteral(" WHERE [Suite] = ") + SqlLiteral(sSuiteCode));
    // The number is compared as quoted text, so 7 is sent as '7'.
    query->SQL.Add(QStringLiteral(" AND [ErrorNo] = ") + SqlLiteral(QString::number(errorNo)));

    QString message;
    try {
        query->Open();
        if (query->RecordCount() == 0) {
            query->Close();
            return false;
        }
        sLastError = query->FieldByName(QStringLiteral("Message")).AsString();
        sLastComment = query->FieldByName(QStringLiteral("Comment")).AsString();
        return true;
    } catch (const Exception &e) {
        message = e.Message();
    }
    // A failure is reported under the plain number "999999", which has no leading '&', so the
    // report does not loop back into this lookup.
    sfg_ShowError(QStringLiteral("999999"),
                  QStringLiteral("SQL Error on Table: vcErrorMessages :-") + CR + message,
                  QStringLiteral("Data.Win.ADODB"), QString());
    query->Close();
    return false;
}
