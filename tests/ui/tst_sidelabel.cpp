// The side label of an edit: 8 pixels left of the edit, centred on it and
// sized to its text in its font, whatever happened to the edit, the label's
// text or its font while the window was not on the screen.
#include "platform/ui/AdvControls.h"
#include "platform/ui/Fonts.h"

#include <QLabel>
#include <QtTest>

#include <functional>

class TestSideLabel : public QObject {
    Q_OBJECT
private slots:
    void placedBesideItsEdit_data();
    void placedBesideItsEdit();
};

// Each row holds two changes: one applied to the window and edit before the window shows and one
// after. The label must end up in the same relative place whatever the changes were.
void TestSideLabel::placedBesideItsEdit_data()
{
    using Change = std::function<void(QWidget *, TAdvEdit *)>;
    QTest::addColumn<Change>("beforeShow");
    QTest::addColumn<Change>("afterShow");
    const Change none = [](QWidget *, TAdvEdit *) {};
    QTest::newRow("as made") << none << none;
    // A larger, bold window font must make the label re-measure its text and move to keep the
    // 8-pixel gap.
    QTest::newRow("font of the window changed before it shows")
        << Change([](QWidget *window, TAdvEdit *) { window->setFont(FormFont(PlatformFont(QStringLiteral("Tahoma"), 12, true))); })
        << none;
    QTest::newRow("edit moved and caption changed before the window shows")
        << Change([](QWidget *, TAdvEdit *edit) {
               edit->move(260, 90);
               edit->SetLabelCaption(QStringLiteral("A longer caption"));
           })
        << none;
    // The font changes while the edit is hidden. Once the edit is shown after the window is on
    // screen, the label must take the new font's size.
    QTest::newRow("edit hidden at start, font changed, then shown")
        << Change([](QWidget *window, TAdvEdit *edit) {
               edit->hide();
               window->setFont(FormFont(PlatformFont(QStringLiteral("Tahoma"), 11, true)));
           })
        << Change([](QWidget *, TAdvEdit *edit) { edit->show(); });
    QTest::newRow("font and place changed while shown")
        << none
        << Change([](QWidget *window, TAdvEdit *edit) {
               window->setFont(FormFont(PlatformFont(QStringLiteral("Tahoma"), 9)));
               edit->move(240, 60);
           });
}

// The base setup is an 8-point window, an edit at (200, 40) of 120 by 21, and the caption "Host".
// Each row's changes are applied on top of it.
void TestSideLabel::placedBesideItsEdit()
{
    using Change = std::function<void(QWidget *, TAdvEdit *)>;
    QFETCH(Change, beforeShow);
    QFETCH(Change, afterShow);
    QWidget window;
    window.resize(400, 200);
    window.setFont(FormFont(PlatformFont(QStringLiteral("Tahoma"), 8)));
    auto *edit = new TAdvEdit(&window);
    edit->setGeometry(200, 40, 120, 21);
    edit->SetLabelCaption(QStringLiteral("Host"));
    beforeShow(&window, edit);
    window.show();
    // Waits until the window is really on screen, so afterShow works on a shown window as its name
    // says.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    afterShow(&window, edit);
    // Lets any relayout queued by afterShow run before the label is measured.
    QCoreApplication::processEvents();

    QLabel *label = edit->EditLabel();
    QVERIFY(label->isVisible());
    QCOMPARE(label->size(), label->sizeHint());
    // geometry().right() is the last column inside the label, so adding 1 gives the first column
    // past it. For an edit at x 200, the label must end at column 191, leaving 192–199 as the gap.
    QCOMPARE(label->geometry().right() + 1, edit->x() - 8);
    // Centres the label by integer division. For example, an edit 21 high with a label 13 high
    // gives y = 40 + 4 = 44.
    QCOMPARE(label->y(), edit->y() + (edit->height() - label->height()) / 2);
}

QTEST_MAIN(TestSideLabel)
#include "tst_sidelabel.moc"
