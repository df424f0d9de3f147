// Typed messages in status-bar panels: colours, text place, icons, the shared
// slots, the Button shift, clearing and the panel lookup failure.
#include "UiTestSupport.h"

#include <QtTest>

// Tests status-bar panels that show typed messages, checked by grabbing the painted bar and
// reading pixels at set offsets inside a panel.
class TestStatusBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Created once for the run, since every test below draws icons through the shared module.
        sData = new TsData(qApp);
    }
    void init()
    {
        // The text and kind slots are shared globals, so they are emptied before each test.
        // Otherwise one test's message would show up in the next.
        sStatusText.Fill(QString());
        sStatusKind.Fill(QString());
    }

    void eachKindPaintsItsColoursTextAndIcon_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("textColour");
        QTest::addColumn<int>("icon");
        const QColor black(0, 0, 0), white(255, 255, 255);
        // An unknown kind keeps the canvas colours: those of the panel's look.
        const QColor canvas = StatusBarWhiteLook().PanelAppearanceLight.Color;
        QTest::newRow("Msg") << "Msg" << "Saved" << QColor(213, 255, 213) << black << 29;
        QTest::newRow("Info") << "Info" << "Connecting" << QColor(255, 243, 159) << black << 28;
        QTest::newRow("Error") << "Error" << "User Code Invalid" << QColor(255, 0, 0) << white << 72;
        QTest::newRow("Warn") << "Warn" << "Check it" << QColor(255, 255, 0) << black << 50;
        QTest::newRow("Alert") << "Alert" << "Look here" << QColor(255, 166, 166) << black << 101;
        // Kinds are matched case-sensitively. Lower-case "error" is treated like an empty kind:
        // canvas colours, black text and icon 49.
        QTest::newRow("error (lower case)") << "error" << "User Code Invalid" << canvas << black << 49;
        QTest::newRow("empty kind") << "" << "Plain" << canvas << black << 49;
        // An empty text still gives the Error fill and icon; only the text check changes.
        QTest::newRow("Error, empty text") << "Error" << "" << QColor(255, 0, 0) << white << 72;
    }
    void eachKindPaintsItsColoursTextAndIcon()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QColor, background);
        QFETCH(QColor, textColour);
        QFETCH(int, icon);

        auto bar = MakeSignInBar();
        sfg_ShowStatusMsg(kind, text, bar.get(), 1);
        // The text and kind are stored in slot 1 exactly as given, even when the kind is unknown.
        // The panel is then switched to owner-draw.
        QCOMPARE(sStatusText[1], text);
        QCOMPARE(sStatusKind[1], kind);
        QCOMPARE(bar->Panel(1)->Style(), TPanelStyle::psOwnerDraw);

        const QImage image = Grab(bar.get());
        const QRect r = bar->PanelRect(1);
        // The background colour fills the panel from edge to edge: top and
        // bottom rows, the margin before the icon and the right edge.
        for (int x = r.left(); x <= r.right(); ++x) {
            QCOMPARE(Pixel(image, x, r.top()), background);
            QCOMPARE(Pixel(image, x, r.bottom()), background);
        }
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The six columns left of the icon belong to the margin and must be background only.
            for (int x = r.left(); x < r.left() + 6; ++x)
                QCOMPARE(Pixel(image, x, y), background);
            QCOMPARE(Pixel(image, r.right(), y), background);
        }
        // The kind's icon at 6, 2.
        QVERIFY(ShowsIcon(image, r.left() + 6, r.top() + 2, icon, background));
        // The text starts 30 pixels in (a glyph may start one pixel into its cell).
        const int firstText = FirstColumnNotOf(image, background, r.left() + 22, r.right(), r.top(), r.bottom());
        // The search starts at column 22, past the 16-pixel icon drawn at 6, so the icon is never
        // taken as text. It returns -1 when every column is background.
        if (text.isEmpty()) {
            QCOMPARE(firstText, -1);
        } else {
            // A text start at 30 or at 31 both pass.
            QVERIFY2(firstText >= r.left() + 30 && firstText <= r.left() + 31,
                     qPrintable(QStringLiteral("text starts at %1").arg(firstText - r.left())));
            // Scans columns from the first text column onward and stops at the first one that
            // holds the text colour in any row.
            bool textColourSeen = false;
            for (int x = firstText; x <= r.right() && !textColourSeen; ++x)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    textColourSeen = textColourSeen || Pixel(image, x, y) == textColour;
            QVERIFY(textColourSeen);
        }
        // The panels either side keep their own look.
        QVERIFY(Pixel(image, bar->PanelRect(0).center().x(), r.bottom()) != background);
        QVERIFY(Pixel(image, bar->PanelRect(2).center().x(), r.bottom()) != background);
    }

    void showRepaintsBeforeReturningAndReplacesTheMessage()
    {
        auto bar = MakeSignInBar();
        // Lets the first paint happen, so the counts taken next start after it.
        QCoreApplication::processEvents();
        const int draws = bar->DrawPanelCount();
        sfg_ShowStatusMsg("Error", "First", bar.get(), 1);
        // The count grows within the call itself, with no event processing in between, so showing
        // a message paints at once.
        QVERIFY(bar->DrawPanelCount() > draws);

        const int afterFirst = bar->DrawPanelCount();
        const int requests = bar->StyleRepaintCount();
        sfg_ShowStatusMsg("Msg", "Second", bar.get(), 1);
        QVERIFY(bar->DrawPanelCount() > afterFirst);
        QCOMPARE(bar->StyleRepaintCount(), requests + 2); // plain, then owner-drawn again
        const QImage image = Grab(bar.get());
        // One pixel in from the left edge, on the top row, must already show the Msg green instead
        // of the Error red.
        QCOMPARE(Pixel(image, bar->PanelRect(1).left() + 1, bar->PanelRect(1).top()), QColor(213, 255, 213));
        QCOMPARE(sStatusText[1], QStringLiteral("Second"));
    }

    // Clearing an already plain panel and setting psHTML on a panel that has it must not request a
    // repaint or draw anything.
    void settingTheSameStyleDoesNotRepaint()
    {
        auto bar = MakeSignInBar();
        QCoreApplication::processEvents();
        const int requests = bar->StyleRepaintCount();
        const int draws = bar->DrawPanelCount();
        sfg_ClearStatusMsg(bar.get(), 1);          // already plain
        bar->Panel(1)->SetStyle(TPanelStyle::psHTML);
        QCoreApplication::processEvents();
        QCOMPARE(bar->StyleRepaintCount(), requests);
        QCOMPARE(bar->DrawPanelCount(), draws);
    }

    void buttonOnPanelOneMovesEveryMessagePanel()
    {
        // A four-panel bar where panel 1 will carry the Button. Its widths and captions only need
        // to be distinct panels.
        auto bar = MakeBar({{65, TPanelLook::Dark, "VSR999"},
                            {60, TPanelLook::Light, "Btn"},
                            {200, TPanelLook::Light, "Messages"},
                            {115, TPanelLook::Light, "Version"}});
        bar->Panel(1)->SetButton(true);
        // With the Button on panel 1, the message goes to panel 2. Panel 1 stays psHTML while
        // panel 2 becomes owner-drawn, with the red fill and icon 72.
        sfg_ShowStatusMsg("Error", "Moved", bar.get(), 1);
        QCOMPARE(bar->Panel(1)->Style(), TPanelStyle::psHTML);
        QCOMPARE(bar->Panel(2)->Style(), TPanelStyle::psOwnerDraw);
        const QImage image = Grab(bar.get());
        const QRect r = bar->PanelRect(2);
        QCOMPARE(Pixel(image, r.left(), r.bottom()), QColor(255, 0, 0));
        QVERIFY(ShowsIcon(image, r.left() + 6, r.top() + 2, 72, QColor(255, 0, 0)));
        QVERIFY(Pixel(image, bar->PanelRect(1).left() + 1, bar->PanelRect(1).bottom() - 1) != QColor(255, 0, 0));

        // With the Button set, panel 1 is never painted as a message panel:
        // forced into the owner-drawn state it gets icon 49 and no fill.
        bar->Panel(1)->SetStyle(TPanelStyle::psOwnerDraw);
        const QImage forced = Grab(bar.get());
        const QRect r1 = bar->PanelRect(1);
        // Column 30 is where message text would start. In the forced state it must not be red.
        QVERIFY(Pixel(forced, r1.left() + 30, r1.bottom() - 1) != QColor(255, 0, 0));

        sfg_ClearStatusMsg(bar.get(), 1);
        // Clearing panel 1 also puts panel 2 back to psHTML, because the Button moved the message
        // there.
        QCOMPARE(bar->Panel(2)->Style(), TPanelStyle::psHTML);
    }

    // Both bars write slot 1, so the second message replaces the first. Repainting the first bar
    // must show Info's yellow and icon 28, even though Error was shown on that bar.
    void twoBarsShareSlotOne()
    {
        auto first = MakeSignInBar();
        auto second = MakeSignInBar();
        sfg_ShowStatusMsg("Error", "Given first", first.get(), 1);
        sfg_ShowStatusMsg("Info", "Given last", second.get(), 1);
        first->repaint();
        const QImage image = Grab(first.get());
        const QRect r = first->PanelRect(1);
        QCOMPARE(Pixel(image, r.left(), r.bottom()), QColor(255, 243, 159));
        QVERIFY(ShowsIcon(image, r.left() + 6, r.top() + 2, 28, QColor(255, 243, 159)));
    }

    void clearBringsBackThePanelText()
    {
        auto bar = MakeSignInBar();
        const QImage before = Grab(bar.get());
        sfg_ShowStatusMsg("Error", "User Code Invalid", bar.get(), 1);
        sfg_ClearStatusMsg(bar.get(), 1);
        QCOMPARE(bar->Panel(1)->Style(), TPanelStyle::psHTML);
        // The slot keeps the message; the panel no longer shows it.
        QCOMPARE(sStatusText[1], QStringLiteral("User Code Invalid"));
        // repaint() paints at once, and processEvents flushes anything still pending before the
        // grab compared with before.
        bar->repaint();
        QCoreApplication::processEvents();
        const QImage after = Grab(bar.get());
        QCOMPARE(after, before);
    }

    void numberOutsideOneToSixNamesAnExistingPanel()
    {
        auto bar = MakeSignInBar();
        sStatusText[1] = "kept";
        const QImage plain = Grab(bar.get());
        // Number 0 is outside 1 to 6. It still names panel 0, which becomes owner-drawn, but no
        // slot is written.
        sfg_ShowStatusMsg("Error", "Nowhere", bar.get(), 0);
        QCOMPARE(bar->Panel(0)->Style(), TPanelStyle::psOwnerDraw);
        QStringList kinds;
        for (int n = 1; n <= 6; ++n)
            kinds << sStatusKind[n];
        // All six kinds must stay empty, including slot 1, where the text "kept" also survives.
        QCOMPARE(kinds, QStringList(6, QString()));
        QCOMPARE(sStatusText[1], QStringLiteral("kept"));
        // Neither filled nor written: only icon 49 on the look's background.
        const QImage image = Grab(bar.get());
        const QRect r = bar->PanelRect(0);
        // The background must be unchanged at one pixel in from the bottom-left corner.
        QCOMPARE(Pixel(image, r.left() + 1, r.bottom() - 1), Pixel(plain, r.left() + 1, r.bottom() - 1));
        QVERIFY(image.copy(r.left() + 6, r.top() + 2, 16, 16) != plain.copy(r.left() + 6, r.top() + 2, 16, 16));
        QVERIFY(image.copy(r.left() + 24, r.top(), r.width() - 24, r.height())
                != plain.copy(r.left() + 24, r.top(), r.width() - 24, r.height())); // "VSR999" gone
    }

    // Each row names a panel the bar does not have: past the last of three, negative, or 1 on a
    // bar whose only panel is 0.
    void panelThatDoesNotExistFailsBeforeAnyChange_data()
    {
        QTest::addColumn<int>("panels");
        QTest::addColumn<int>("n");
        QTest::newRow("number past the last panel") << 3 << 5;
        QTest::newRow("negative number") << 3 << -1;
        QTest::newRow("bar with one panel") << 1 << 1;
    }
    void panelThatDoesNotExistFailsBeforeAnyChange()
    {
        QFETCH(int, panels);
        QFETCH(int, n);
        QList<PanelSpec> specs;
        for (int i = 0; i < panels; ++i)
            specs.append({80, TPanelLook::Light, QStringLiteral("P%1").arg(i)});
        auto bar = MakeBar(specs);
        // Slot 5 is the one the first row's number names, so any write made before the lookup
        // failed would show here.
        sStatusText[5] = "before";
        sStatusKind[5] = "Msg";
        const int requests = bar->StyleRepaintCount();
        // Both calls must throw EListError. The checks after them prove nothing changed: the
        // slots, the repaint count and every panel's psHTML style.
        QVERIFY_THROWS_EXCEPTION(EListError, sfg_ShowStatusMsg("Error", "after", bar.get(), n));
        QVERIFY_THROWS_EXCEPTION(EListError, sfg_ClearStatusMsg(bar.get(), n));
        QCOMPARE(sStatusText[5], QStringLiteral("before"));
        QCOMPARE(sStatusKind[5], QStringLiteral("Msg"));
        QCOMPARE(bar->StyleRepaintCount(), requests);
        QList<int> styles;
        for (int i = 0; i < panels; ++i)
            styles << int(bar->Panel(i)->Style());
        QCOMPARE(styles, QList<int>(panels, int(TPanelStyle::psHTML)));
    }

    void painterOutsideAPaintDoesNothing()
    {
        auto bar = MakeSignInBar(false);
        // Called outside a paint event, where Canvas() is null. The call must return without
        // drawing or failing.
        sfg_DrawStatusPanel(bar.get(), bar->Panel(1), bar->PanelRect(1)); // no canvas: no crash
        QVERIFY(bar->Canvas() == nullptr);
    }
};

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
