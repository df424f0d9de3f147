// Reports of the core in a program without the UI library's dialogs: each
// goes to the standard error stream, and the reporter's bookkeeping is the
// same as with the dialog.
#include "ReportHooks.h"
#include "ReportRecorder.h"
#include "SysFuncGlobal.h"

#include <QtTest>

class TestReports : public QObject {
    Q_OBJECT
private slots:
    // With no dialog the report becomes one warning, and the reporter's shared strings are cleared
    // as with a dialog.
    void withoutDialogsAnErrorReportGoesToStandardError()
    {
        sLastError = QStringLiteral("Login failed");
        sLastComment = QStringLiteral("Check the host");
        sPrgVersion = QStringLiteral("1.02.03");
        // Each CR of the message becomes a line end, so "\r\r" leaves a blank line; the heading
        // holds the number, program, routine and sPrgVersion, and the comment ends the text on its
        // own line.
        QTest::ignoreMessage(QtWarningMsg,
                             "System Error 999992 (DataCMN, ConnectDB_Common, version 1.02.03):\n"
                             "Connection failed\n\nLogin failed\nCheck the host");
        sfg_ShowError("999992", "Connection failed\r\rLogin failed", "DataCMN", "ConnectDB_Common");
        // Both strings are emptied after the report, so the next report does not carry them.
        QCOMPARE(sLastError, QString());
        QCOMPARE(sLastComment, QString());
    }

    void withoutDialogsAnErrorBoxGoesToStandardError()
    {
        // The box text gets the "Error: " prefix, and its CR becomes a line end.
        QTest::ignoreMessage(QtWarningMsg, "Error: SQL Error on ConfigDB\nLine two");
        ShowErrorBox(QStringLiteral("SQL Error on ConfigDB\rLine two"));
    }

    void theReportHandedOn()
    {
        // Records each report handed on, instead of showing a dialog.
        ReportRecorder recorder;
        sLastComment = QStringLiteral("A comment");
        sLogMessage = QStringLiteral("logged once");
        sPrgVersion = QStringLiteral("1.02.03");
        sSlot[3] = QStringLiteral("slot");
        sfg_ShowError("900001", "Batch failed", "DataVLR", "vlr_ExecSQL");
        sfg_ShowError("900002", "Again", "DataVLR", "vlr_ExecSQL");

        // Two reports recorded as dialogs and no boxes.
        QCOMPARE(ReportRecorder::Dialogs().size(), 2);
        const TErrorReport &first = ReportRecorder::Dialogs().at(0);
        QCOMPARE(first.ErrorNo, QStringLiteral("900001"));
        // The message and the comment are handed on with a leading CR.
        QCOMPARE(first.Message, QStringLiteral("\rBatch failed"));
        QCOMPARE(first.Comment, QStringLiteral("\rA comment"));
        QCOMPARE(first.PrgName, QStringLiteral("DataVLR"));
        QCOMPARE(first.Routine, QStringLiteral("vlr_ExecSQL"));
        QCOMPARE(first.Version, QStringLiteral("1.02.03"));
        QCOMPARE(first.LogMsg, QStringLiteral("logged once"));
        // The comment and the log message go with the first report only.
        QCOMPARE(ReportRecorder::Dialogs().at(1).Comment, QStringLiteral("\r"));
        // sLogMessage was used up by the first report, so the second has none.
        QCOMPARE(ReportRecorder::Dialogs().at(1).LogMsg, QString());
        QCOMPARE(sSlot[3], QString());
        QVERIFY(ReportRecorder::Boxes().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
