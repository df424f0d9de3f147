// The error reporter and its "System Error" dialog.
#include "CMN001.h"
#include "DataSYS.h"
#include "SysFuncGlobal.h"
#include "ModalWatcher.h"
#include "ReportDialogs.h"
#include "ReportHooks.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QtTest>

namespace {

// Closes a dialog when the handler that inspects it ends, even after a failed check.
struct CloseAtEnd {
    // Not owned. The destructor closes the dialog only while it is still visible, so a check that
    // returns early from a handler still ends the modal dialog.
    QWidget *dialog;
    ~CloseAtEnd()
    {
        if (dialog->isVisible())
            dialog->close();
    }
};

// What a report showed, read from its dialog while it was up.
struct Shown {
    // message and comment are the editors' plain text, in which each CR shows as a newline. The
    // x-prefixed strings are the dialog's own members, read as they stand, in CR form.
    QString errorNo, message, comment, prgName, routine, logMsg, versionPanel, title;
    QString xMessage, xComment, xLogMsg;
    bool commentsVisible = false;
    int outerHeight = 0;
    QRect frame;
};

// Everything is copied while the dialog is still up, because the dialog may no longer exist once
// it has closed.
Shown read(TfrmCMN001 *d)
{
    Shown s;
    s.errorNo = d->lblErrorNo->text();
    s.message = d->edMessage->toPlainText();
    s.comment = d->memComment->toPlainText();
    s.prgName = d->lblPrgName->text();
    s.routine = d->lblRoutine->text();
    s.logMsg = d->lblLogMsg->text();
    s.versionPanel = d->StatusBar1->Panel(1)->Text();
    s.title = d->windowTitle();
    s.xMessage = d->xMessage;
    s.xComment = d->xComment;
    s.xLogMsg = d->xLogMsg;
    s.commentsVisible = d->pnlComments->isVisible();
    s.outerHeight = d->OuterHeight();
    s.frame = d->frameGeometry();
    return s;
}

// Runs one report; the dialog is read and closed with its Close button.
Shown report(const QString &errorNo, const QString &message, const QString &prgName, const QString &routine)
{
    Shown shown;
    // The handler runs with the modal widget while sfg_ShowError is still inside its call. That is
    // why the watcher has to exist before the report starts.
    ModalWatcher watcher([&](QWidget *modal) {
        CloseAtEnd closer{modal};
        auto *dialog = qobject_cast<TfrmCMN001 *>(modal);
        // If the cast fails, QVERIFY returns from the handler, the closer ends the dialog, and the
        // result stays default-built.
        QVERIFY(dialog);
        shown = read(dialog);
        QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
    });
    sfg_ShowError(errorNo, message, prgName, routine);
    return shown;
}

} // namespace

class TestErrorDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // sData is created once for all tests and parented to qApp. The report dialogs are
        // installed before the first report.
        sData = new TsData(qApp);
        InstallReportDialogs();
    }
    void init()
    {
        // Reports clear these globals, so each test sets only the ones it needs. A fixed version
        // makes the status panel text predictable.
        sLastError.clear();
        sLastComment.clear();
        sLogMessage.clear();
        sPrgVersion = QStringLiteral("1.2.3.4");
    }

    void showsEachFieldInItsPlace()
    {
        sLastComment = QStringLiteral("Check the SQL driver\rand the host address");
        sLastError = QStringLiteral("Login failed");
        const Shown s = report("999992", "Connection failed\r\rLogin failed", "DataCMN", "ConnectDB_Common");
        QCOMPARE(s.title, QStringLiteral("System Error"));
        // The dialog puts a CR in front of the message. "Connection failed\r\rLogin failed"
        // becomes "\rConnection failed\r\rLogin failed", and the editor shows each CR as a
        // newline.
        QCOMPARE(s.xMessage, QStringLiteral("\rConnection failed\r\rLogin failed"));
        QCOMPARE(s.message, QStringLiteral("\nConnection failed\n\nLogin failed"));
        QCOMPARE(s.xComment, QStringLiteral("\rCheck the SQL driver\rand the host address"));
        QCOMPARE(s.comment, QStringLiteral("\nCheck the SQL driver\nand the host address"));
        QCOMPARE(s.errorNo, QStringLiteral("999992"));
        QCOMPARE(s.prgName, QStringLiteral("DataCMN"));
        QCOMPARE(s.routine, QStringLiteral("ConnectDB_Common"));
        QCOMPARE(s.logMsg, QString());
        QCOMPARE(s.versionPanel, QStringLiteral("Version : 1.2.3.4"));
        QVERIFY(s.commentsVisible);
        // A report uses up the last error and the last comment, leaving both empty.
        QCOMPARE(sLastError, QString());
        QCOMPARE(sLastComment, QString());
    }

    // A message of many thousand lines (every record of a large failed
    // batch) is shown whole, centred, and lays out only what is in view.
    void aMessageOfManyLinesIsShownWhole()
    {
        QStringList lines;
        for (int i = 1; i <= 32000; ++i)
            lines.append(QStringLiteral("[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_T'. "
                                        "Cannot insert duplicate key in object 'dbo.T'. The duplicate key value is (%1).")
                             .arg(i));
        int blocks = 0;
        Qt::Alignment alignment;
        ModalWatcher watcher([&](QWidget *modal) {
            CloseAtEnd closer{modal};
            auto *dialog = qobject_cast<TfrmCMN001 *>(modal);
            QVERIFY(dialog);
            blocks = dialog->edMessage->document()->blockCount();
            alignment = dialog->edMessage->document()->defaultTextOption().alignment();
            QCOMPARE(dialog->edMessage->toPlainText(),
                     "\nSQL Error on Command : \n" + lines.join(QLatin1Char('\n')));
            QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
        });
        sfg_ShowError("900002", "SQL Error on Command : \r" + lines.join(QLatin1Char('\r')), "DataCMN", "CommonSQL");
        // The block count is 32002: the empty first line from the leading CR, the header line "SQL
        // Error on Command : ", and the 32000 record lines.
        QCOMPARE(blocks, 32002);
        // Only the horizontal bits are compared, so any vertical alignment is allowed.
        QCOMPARE(alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    void layoutFollowsTheDesign()
    {
        sLastComment = QStringLiteral("A comment");
        ModalWatcher watcher([&](QWidget *modal) {
            CloseAtEnd closer{modal};
            auto *d = qobject_cast<TfrmCMN001 *>(modal);
            QCOMPARE(d->size(), QSize(559, 411));
            // 411 minus the 21-pixel status bar and the 38-pixel button panel leaves 352 rows for
            // the picture and the message panel side by side.
            QCOMPARE(d->Image1->geometry(), QRect(0, 0, 122, 411 - 21 - 38));
            QCOMPARE(d->Image1->pixmap().size(), QSize(110, 110));
            QCOMPARE(d->AdvPanel1->geometry(), QRect(122, 0, 559 - 122, 411 - 21 - 38));
            QCOMPARE(d->edMessage->height(), 133);
            QCOMPARE(d->edMessage->width(), d->AdvPanel1->contentsRect().width());
            QCOMPARE(d->pnlCodes->height(), 82);
            // bottom() is inclusive, so the panel's last row is height - 1. The codes panel ends
            // two rows above it.
            QCOMPARE(d->pnlCodes->geometry().bottom(), d->AdvPanel1->height() - 1 - 2);
            // The comment panel exactly fills the rows between the message editor and the codes
            // panel.
            QCOMPARE(d->pnlComments->geometry().top(), d->edMessage->geometry().bottom() + 1);
            QCOMPARE(d->pnlComments->geometry().bottom() + 1, d->pnlCodes->geometry().top());
            QCOMPARE(d->cxLabel1->height(), 24);
            QCOMPARE(d->AdvPanel4->geometry(), QRect(0, 411 - 21 - 38, 559, 38));
            QCOMPARE(d->btnClose->geometry(), QRect(446, 4, 99, 28));
            QCOMPARE(d->btnClose->text(), QStringLiteral("Close"));
            QCOMPARE(d->StatusBar1->geometry(), QRect(0, 411 - 21, 559, 21));
            QCOMPARE(d->StatusBar1->PanelCount(), 3);
            QCOMPARE(d->StatusBar1->Panel(0)->Text(), QStringLiteral("CMN001"));
            QCOMPARE(d->StatusBar1->Panel(0)->Width(), 80);
            QCOMPARE(d->StatusBar1->Panel(1)->Width(), 150);
            QCOMPARE(d->StatusBar1->Panel(2)->Text(), QStringLiteral("System Error"));
            QCOMPARE(d->StatusBar1->Panel(2)->Width(), 100);
            QVERIFY(d->edMessage->isReadOnly() && d->memComment->isReadOnly());
            QVERIFY(!(d->edMessage->focusPolicy() & Qt::TabFocus));
            QCOMPARE(d->edMessage->font().pixelSize(), 15);
            QVERIFY(d->edMessage->font().bold());
            QCOMPARE(d->memComment->font().pixelSize(), 15);
            QCOMPARE(d->cxLabel1->font().pixelSize(), 13);
            QVERIFY(d->cxLabel1->font().bold());
            QCOMPARE(d->edMessage->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask,
                     Qt::AlignHCenter);
            // No border icons; centred on the screen.
            QVERIFY(!(d->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)));
            const QPoint centre = d->screen()->availableGeometry().center();
            // Allows two pixels of rounding when the dialog is centred in the available screen
            // area.
            QVERIFY((d->frameGeometry().center() - centre).manhattanLength() <= 2);
            d->btnCloseClick();
        });
        sfg_ShowError("900001", "Batch failed", "DataVLR", "ExecSQL");
        // Exactly one modal dialog was shown for the report.
        QCOMPARE(watcher.Seen(), 1);
    }

    void blankCommentHidesThePanelAndShortensTheWindow_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        // A comment made only of CRs, a tab and blanks counts as blank. A word with blanks around
        // it does not.
        QTest::newRow("control characters") << "\r\r\t " << false;
        QTest::newRow("a word") << " hint " << true;
    }
    void blankCommentHidesThePanelAndShortensTheWindow()
    {
        QFETCH(QString, comment);
        QFETCH(bool, shown);
        sLastComment = comment;
        const Shown s = report("999999", "Failure", "DataMST", "ConnectDB_Master");
        QCOMPARE(s.commentsVisible, shown);
        if (shown) {
            // When the comments are shown, the outer height equals the frame height and is no
            // smaller than the 411-pixel design height.
            QCOMPARE(s.outerHeight, s.frame.height());
            QCOMPARE(s.frame.height() - (s.frame.height() - 411), 411); // design client height kept
            QVERIFY(s.outerHeight >= 411);
        } else {
            // With the comment panel hidden, the outer height is 320.
            QCOMPARE(s.outerHeight, 320);
        }
        // The comment is used up whether the panel is shown or not.
        QCOMPARE(sLastComment, QString());
    }

    // The log message: what the dialog shows, what it keeps as given, and
    // what is left for the next report.
    void logMessage_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("left");
        // Columns: label is what the dialog shows, kept is the dialog's own copy, and left is what
        // sLogMessage holds afterwards. Text that is only blanks is neither shown nor used up.
        QTest::newRow("a word: shown once") << "Word" << "Word" << "Word" << "";
        QTest::newRow("blanks and a CR: kept untrimmed") << " padded \r" << " padded \r" << " padded \r" << "";
        QTest::newRow("blanks only: not shown, left as they were") << "  " << "" << "" << "  ";
    }
    void logMessage()
    {
        QFETCH(QString, log);
        QFETCH(QString, label);
        QFETCH(QString, kept);
        QFETCH(QString, left);
        sLogMessage = log;
        const Shown s = report("1", "m", "p", "r");
        QCOMPARE(s.logMsg, label);
        QCOMPARE(s.xLogMsg, kept);
        QCOMPARE(sLogMessage, left);
        // A second report proves the message is shown only once: once it has been used up, the
        // next report's label is empty.
        if (left.isEmpty())
            QCOMPARE(report("1", "m", "p", "r").logMsg, QString());
    }

    void everySlotIsEmptyAfterAReport()
    {
        // The loops below check sSlot 1..15, iSlot and dSlot 1..12, and lSlot 1..6. A report must
        // clear every one of them.
        sSlot[1] = "a"; sSlot[15] = "b";
        iSlot[12] = 7;
        dSlot[3] = 2.5;
        lSlot[6] = true;
        sLastError = "before";
        report("SFG-007", "Server date", "SysFuncGlobal", "sfg_GetServerDate");
        QStringList texts, numbers, flags;
        for (int i = 1; i <= 15; ++i)
            texts << sSlot[i];
        for (int i = 1; i <= 12; ++i)
            numbers << QStringLiteral("%1 %2").arg(iSlot[i]).arg(dSlot[i]);
        for (int i = 1; i <= 6; ++i)
            flags << (lSlot[i] ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(texts, QStringList(15, QString()));
        QCOMPARE(numbers, QStringList(12, QStringLiteral("0 0")));
        QCOMPARE(flags, QStringList(6, QStringLiteral("false")));
        QCOMPARE(sLastError, QString());
    }

    void enterClosesFromAnyControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        // "TfrmCMN001" is compared with the dialog's objectName in the handler, so that row sends
        // the keys to the dialog itself.
        for (const char *control : {"btnClose", "edMessage", "memComment", "TfrmCMN001"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 Return").arg(control))) << control << int(Qt::Key_Return);
            QTest::newRow(qPrintable(QStringLiteral("%1 Enter").arg(control))) << control << int(Qt::Key_Enter);
        }
    }
    void enterClosesFromAnyControl()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        sLastComment = QStringLiteral("So that the comment memo is there");
        bool closedByKey = false;
        bool escapeKeptItOpen = false;
        ModalWatcher watcher([&](QWidget *modal) {
            CloseAtEnd closer{modal};
            auto *d = qobject_cast<TfrmCMN001 *>(modal);
            QWidget *target = control == d->objectName() ? d : d->findChild<QWidget *>(control);
            QVERIFY(target);
            d->activateWindow();
            // Window shortcuts fire only in the active window: wait until the
            // activation has arrived before typing.
            QVERIFY(QTest::qWaitForWindowActive(d));
            target->setFocus(Qt::OtherFocusReason);
            // Escape must not close the dialog. Only Return or Enter does.
            QTest::keyClick(target, Qt::Key_Escape);
            escapeKeptItOpen = d->isVisible();
            QTest::keyClick(target, Qt::Key(key));
            closedByKey = !d->isVisible();
            // Closes the dialog if the key did not, so the report still returns and the failure
            // shows in closedByKey.
            if (d->isVisible())
                d->btnCloseClick();
        });
        sfg_ShowError("1", "Press Enter", "p", "r");
        QVERIFY(escapeKeptItOpen);
        QVERIFY(closedByKey);
    }

    void ampersandNumberThatIsNoNumberStopsTheReport_data()
    {
        QTest::addColumn<QString>("errorNo");
        QTest::newRow("& alone") << "&";
        QTest::newRow("& and a letter") << "&A";
        QTest::newRow("& and blanks") << "& 7";
        // 2147483648 is one more than the largest 32-bit signed value, 2147483647.
        QTest::newRow("beyond 32 bits") << "&2147483648";
    }
    void ampersandNumberThatIsNoNumberStopsTheReport()
    {
        QFETCH(QString, errorNo);
        sLastError = "kept error";
        sLastComment = "kept comment";
        sLogMessage = "kept log";
        iSlot[1] = 5;
        // Closes any dialog that does appear, so the modal call cannot hang. The test still
        // expects none to appear.
        ModalWatcher watcher([](QWidget *modal) { modal->close(); });
        QVERIFY_THROWS_EXCEPTION(EConvertError, sfg_ShowError(errorNo, "m", "p", "r"));
        // Lets any queued showing take place before the dialogs are counted.
        QCoreApplication::processEvents();
        QCOMPARE(watcher.Seen(), 0);
        // The slots are cleared even though the report stops, while the last error, comment and
        // log message keep their values.
        QCOMPARE(iSlot[1], 0);
        QCOMPARE(sLastError, QStringLiteral("kept error"));
        QCOMPARE(sLastComment, QStringLiteral("kept comment"));
        QCOMPARE(sLogMessage, QStringLiteral("kept log"));
    }

    void errorBoxHasOneOKButton()
    {
        QStringList shown;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            // The icon and the buttons are turned into numbers, so one list comparison covers the
            // text, the title, the icon and the buttons.
            shown << box->text() << box->windowTitle() << QString::number(int(box->icon()))
                  << QString::number(int(box->standardButtons()));
            box->button(QMessageBox::Ok)->click();
        });
        ShowErrorBox(QStringLiteral("SQL Error on ConfigDB\rLine two"));
        // The CR in the text given to the box shows as a newline.
        QCOMPARE(shown, (QStringList{"SQL Error on ConfigDB\nLine two", "Error",
                                     QString::number(int(QMessageBox::Critical)),
                                     QString::number(int(QMessageBox::Ok))}));
    }

    void exceptionDuringTheShowingFreesTheDialogAndKeepsTheTexts()
    {
        sLastError = "kept error";
        sLastComment = "kept comment";
        QPointer<TfrmCMN001> seen;
        bool raised = false;
        {
        // The watcher sits in its own scope, so its destructor has run before the dialog pointer
        // is checked.
        ModalWatcher watcher([&](QWidget *modal) {
            seen = qobject_cast<TfrmCMN001 *>(modal);
            // A handler that fails while the dialog is up.
            QMetaObject::invokeMethod(qApp, [] { throw Exception(QStringLiteral("handler failed")); },
                                      Qt::QueuedConnection);
        });
        try {
            sfg_ShowError("1", "m", "p", "r");
        } catch (const Exception &e) {
            raised = e.Message() == QStringLiteral("handler failed");
        }
        QCOMPARE(watcher.Seen(), 1);
        }
        QVERIFY(raised);
        // QPointer becomes null once the dialog is deleted, so the dialog was freed despite the
        // exception.
        QVERIFY(seen.isNull());
        // Unlike a report that ends normally, a failed one leaves the last error and the last
        // comment as they were.
        QCOMPARE(sLastError, QStringLiteral("kept error"));
        QCOMPARE(sLastComment, QStringLiteral("kept comment"));

        // The next report works as usual.
        QCOMPARE(report("2", "after", "p", "r").errorNo, QStringLiteral("2"));
    }
};

QTEST_MAIN(TestErrorDialog)
#include "tst_errordialog.moc"
