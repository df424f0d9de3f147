// The screen cursor by name.
#include "platform/ui/ScreenCursor.h"
#include "SysFuncGlobal.h"

#include <QApplication>
#include <QtTest>

// Each test sets cursors by name with sfg_SetCursor, then checks two things: the program's own
// record, read through ScreenCursor(), and the Qt application override cursor.
class TestCursor : public QObject {
    Q_OBJECT

    static int overrideShape()
    {
        // QApplication::overrideCursor() is null when nothing is pushed. That case maps to -1,
        // which no Qt::CursorShape value uses, so "no override" compares unequal to every shape.
        const QCursor *c = QApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    }

private slots:
    // Runs after every test function and every data row. Each test therefore starts with no screen
    // cursor left by the one before.
    void cleanup() { sfg_SetCursor("RESET"); }

    void namesSetTheirCursor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("shape");
        // The rows pair upper and lower case spellings of the same name, so matching ignores case.
        // "SQL" maps to Qt::BusyCursor and "BUSY" to Qt::WaitCursor.
        QTest::newRow("BUSY") << "BUSY" << int(crHourGlass) << int(Qt::WaitCursor);
        QTest::newRow("busy") << "busy" << int(crHourGlass) << int(Qt::WaitCursor);
        QTest::newRow("Hand") << "Hand" << int(crHandPoint) << int(Qt::PointingHandCursor);
        QTest::newRow("sql") << "sql" << int(crSQLWait) << int(Qt::BusyCursor);
        QTest::newRow("SQL") << "SQL" << int(crSQLWait) << int(Qt::BusyCursor);
    }
    void namesSetTheirCursor()
    {
        QFETCH(QString, name);
        QFETCH(int, cursor);
        QFETCH(int, shape);
        sfg_SetCursor(name);
        QCOMPARE(int(ScreenCursor()), cursor);
        QCOMPARE(overrideShape(), shape);
    }

    void sqlAndBusyAreDistinctWaitCursors()
    {
        sfg_SetCursor("SQL");
        const int sql = overrideShape();
        sfg_SetCursor("BUSY");
        const int busy = overrideShape();
        QVERIFY(sql != busy);
        QVERIFY(sql == int(Qt::BusyCursor) || sql == int(Qt::WaitCursor));
        QVERIFY(busy == int(Qt::BusyCursor) || busy == int(Qt::WaitCursor));
    }

    void otherNamesChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("trailing blank") << "Busy ";
        QTest::newRow("leading blank") << " SQL";
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "WAIT";
        QTest::newRow("non-ASCII upper-casing") << QString::fromUtf8("ſql"); // long s is not an ASCII letter
    }
    void otherNamesChangeNothing()
    {
        QFETCH(QString, name);
        // HAND is set first, so a name that changed anything would leave a cursor other than the
        // hand.
        sfg_SetCursor("HAND");
        sfg_SetCursor(name);
        QCOMPARE(ScreenCursor(), crHandPoint);
        QCOMPARE(overrideShape(), int(Qt::PointingHandCursor));
    }

    void resetRestoresTheWindowsOwnCursor()
    {
        QWidget window;
        window.setCursor(Qt::IBeamCursor);
        window.show();
        // Several cursors are set before the reset. After it, no override may be left on the
        // stack, however many were set before.
        sfg_SetCursor("SQL");
        sfg_SetCursor("BUSY");
        sfg_SetCursor("HAND");
        sfg_SetCursor("SQL");
        sfg_SetCursor("reset");
        QCOMPARE(ScreenCursor(), crDefault);
        QVERIFY(QApplication::overrideCursor() == nullptr); // no override left on the stack
        QCOMPARE(window.cursor().shape(), Qt::IBeamCursor);
        sfg_SetCursor("RESET"); // a second reset is harmless
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Made ready ahead, a cursor shows nowhere: neither the screen cursor nor
    // a window's own cursor changes, and no window appears.
    void preparingShowsNothing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("no screen cursor") << "RESET";
        QTest::newRow("hand showing") << "HAND";
    }
    void preparingShowsNothing()
    {
        QFETCH(QString, before);
        QWidget window;
        window.setCursor(Qt::IBeamCursor);
        window.show();
        sfg_SetCursor(before);
        // The cursor, the override shape and both window lists are taken before preparing, so any
        // change the preparing makes shows in the comparisons.
        const TCursor cursor = ScreenCursor();
        const int shape = overrideShape();
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        const qsizetype platformWindows = QGuiApplication::allWindows().size();
        PrepareScreenCursor(crSQLWait);
        PrepareScreenCursor(crHourGlass);
        QCOMPARE(ScreenCursor(), cursor);
        QCOMPARE(overrideShape(), shape);
        QCOMPARE(window.cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(QApplication::topLevelWidgets(), windows);
        QCOMPARE(QGuiApplication::allWindows().size(), platformWindows);
        // Preparing ahead does not stop a later real set: SQL still shows as the busy cursor.
        sfg_SetCursor("SQL");
        QCOMPARE(overrideShape(), int(Qt::BusyCursor));
    }

    void resetLeavesOthersOverridesAlone()
    {
        // This override is pushed outside sfg_SetCursor. The reset must not pop it, and the test
        // removes it itself so later tests start without it.
        QApplication::setOverrideCursor(Qt::CrossCursor);
        sfg_SetCursor("RESET");
        QCOMPARE(overrideShape(), int(Qt::CrossCursor));
        QApplication::restoreOverrideCursor();
    }
};

QTEST_MAIN(TestCursor)
#include "tst_cursor.moc"
