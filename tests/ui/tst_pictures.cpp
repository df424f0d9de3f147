// Writes pictures of a status bar with each kind of message and of the
// "System Error" dialog into the build tree (pictures/), to be looked at.
#include "CMN001.h"
#include "ModalWatcher.h"
#include "ReportDialogs.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QtTest>

// Writes PNG pictures for a person to inspect: status bars showing each kind of message and the
// System Error dialog. Nothing is compared; a test fails only when a picture cannot be written or
// never appears.
class WritePictures : public QObject {
    Q_OBJECT

    QDir m_dir{QStringLiteral(UI_PICTURES_DIR)};

    // Calls mkpath(".") each time so the pictures directory exists before any write. QVERIFY here
    // only returns from save, so a failed write is recorded while the calling test goes on to its
    // next picture.
    void save(const QImage &image, const QString &name)
    {
        QVERIFY(m_dir.mkpath(QStringLiteral(".")));
        QVERIFY2(image.save(m_dir.filePath(name + QStringLiteral(".png"))), qPrintable(name));
    }

private slots:
    // Runs once, before any test function, so every sfg_ShowStatusMsg and sfg_ShowError call below
    // finds sData and the installed report dialogs.
    void initTestCase()
    {
        sData = new TsData(qApp);
        InstallReportDialogs();
    }

    void statusBarWithEachKind()
    {
        const QStringList kinds = {"Msg", "Info", "Error", "Warn", "Alert", "error"};
        // One picture with every kind, one bar under the other, and one per kind.
        QImage all(452, 21 * (kinds.size() + 1), QImage::Format_RGB32);
        // Each row is 21 pixels. With six kinds the image is 21 * 7 = 147 pixels high: the plain
        // bar at y 0 and the kinds at 21, 42, …, 126. The white fill shows wherever a grabbed bar
        // is smaller than 452 by 21.
        all.fill(Qt::white);
        QPainter p(&all);
        auto plain = MakeSignInBar();
        // The top row is a bar with no message, kept as the reference for the rows below it.
        p.drawImage(0, 0, Grab(plain.get()));
        int y = 21;
        for (const QString &kind : kinds) {
            auto bar = MakeSignInBar();
            // Every message goes to panel 1. Error gets a real-looking text; the others read
            // "<kind> message", for example "Warn message".
            sfg_ShowStatusMsg(kind, kind == "Error" ? "User Code Invalid" : kind + " message", bar.get(), 1);
            const QImage image = Grab(bar.get());
            // The lower-case "error" is saved as "unknown", because statusbar_error.png and
            // statusbar_Error.png would overwrite each other on a case-insensitive file system.
            save(image, QStringLiteral("statusbar_%1").arg(kind == "error" ? "unknown" : kind));
            p.drawImage(0, y, image);
            y += 21;
        }
        // Ends the painter so the drawing is finished before all is saved and scaled.
        p.end();
        save(all, QStringLiteral("statusbar_all"));
        // The picture is scaled three times, to 1356 by 441. The default fast transformation turns
        // each pixel into a 3 by 3 block, so single pixels are easy to see.
        save(all.scaled(all.size() * 3), QStringLiteral("statusbar_all_x3"));
    }

    void systemErrorDialog_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("name");
        QTest::newRow("with comment") << "Please check the following:\r - the machine's setup and the SQL driver\r - the host address of the server"
                                      << "cmn001_comment";
        // The two rows differ only in sLastComment. The globals set below stay the same, so the
        // two pictures can be compared side by side.
        QTest::newRow("without comment") << "" << "cmn001_no_comment";
    }
    void systemErrorDialog()
    {
        QFETCH(QString, comment);
        QFETCH(QString, name);
        sPrgVersion = QStringLiteral("1.0.0.0");
        sLastComment = comment;
        sLogMessage = QStringLiteral("Batch of 12 statements");
        QImage picture;
        // The callback receives the modal widget. It processes pending events so the dialog is
        // laid out and painted before the grab, then closes it. Closing it is what lets the
        // sfg_ShowError call below return.
        ModalWatcher watcher([&](QWidget *modal) {
            QCoreApplication::processEvents();
            picture = modal->grab().toImage();
            modal->close();
        });
        sfg_ShowError("999992",
                      "Unable to Connect to the Common Database.\r\r[FreeTDS][SQL Server]Unable to connect to data source",
                      "DataCMN", "ConnectDB_Common");
        // If the watcher never fired, picture stays null and the test fails instead of saving an
        // empty file.
        QVERIFY(!picture.isNull());
        save(picture, name);
    }
};

QTEST_MAIN(WritePictures)
#include "tst_pictures.moc"
