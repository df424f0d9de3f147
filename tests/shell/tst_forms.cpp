// The three forms as they are drawn: each window's caption, the faces their
// controls show, every text inside its control and clear of its frame, and
// the main window's pager in the look of its styler.
#include "platform/ui/AdvControls.h"
#include "Application.h"
#include "platform/ui/AdvOfficePager.h"
#include "platform/ui/AdvOfficeStatusBar.h"
#include "CMN001.h"
#include "Credentials.h"
#include "DataSYS.h"
#include "platform/ui/Fonts.h"
#include "ModalWatcher.h"
#include "ProgramSandbox.h"
#include "SysFuncGlobal.h"
#include "VSR000.h"
#include "VSR999.h"

#include <QDirIterator>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kAdminPswd = QStringLiteral("ADMIN#1");

// A caption without its mnemonic markers, as it is drawn.
QString Drawn(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QString Name(const QWidget *w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
}

// The frame a label sits in: the group box or framed panel that holds it, or
// a bevel drawn over the same parent round it. Null when there is none.
const QWidget *FrameOf(const QLabel *label, QRect *frameInParent)
{
    // A bevel: a framed sibling whose rectangle holds the label.
    if (QWidget *parent = label->parentWidget()) {
        for (QObject *o : parent->children()) {
            auto *f = qobject_cast<QFrame *>(o);
            if (f && f != label && !qobject_cast<QLabel *>(f) && f->frameShape() != QFrame::NoFrame
                && f->geometry().contains(label->geometry())) {
                *frameInParent = f->geometry();
                return f;
            }
        }
    }
    // A group box or framed panel among the ancestors.
    for (QWidget *a = label->parentWidget(); a && !a->isWindow(); a = a->parentWidget()) {
        auto *f = qobject_cast<QFrame *>(a);
        if (qobject_cast<QGroupBox *>(a) || (f && f->frameShape() != QFrame::NoFrame)) {
            *frameInParent = QRect(a->mapTo(label->parentWidget(), QPoint(0, 0)), a->size());
            return a;
        }
    }
    return nullptr;
}

// Checks every label, side label, button, edit, group title, tab and status
// panel of a window: the face it shows is the one it asks for and one the
// font mapping names, its text fits inside it, and a label's text keeps 4
// free pixels from its frame.
QStringList CheckForm(QWidget *form)
{
    QStringList failures;
    QStringList mapped;
    for (const TFontFace &face : FontMapping())
        mapped << face.Family;
    QList<QWidget *> widgets = form->findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->ensurePolished();

    auto checkFace = [&](QWidget *w, const QFont &font) {
        const QString shown = QFontInfo(font).family();
        if (shown != font.family() || !mapped.contains(shown))
            failures << QStringLiteral("%1 asks for \"%2\" and shows \"%3\"").arg(Name(w), font.family(), shown);
    };
    auto fits = [&](QWidget *w, const QString &what, int needed, int room) {
        if (needed > room)
            failures << QStringLiteral("%1: %2 needs %3 px, has %4").arg(Name(w), what).arg(needed).arg(room);
    };

    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(form))
            continue;
        const QFontMetrics fm(w->font());
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const QString text = Drawn(label->text());
            if (text.isEmpty() || !label->pixmap().isNull())
                continue;
            checkFace(w, w->font());
            const QRect cr = label->contentsRect();
            const int textWidth = fm.horizontalAdvance(text);
            fits(w, QStringLiteral("\"%1\"").arg(text), textWidth, cr.width() - 2 * label->margin());
            fits(w, QStringLiteral("the text height"), fm.height(), cr.height());
            if (cr.left() > 0) {
                // A label with a frame of its own: 4 free pixels inside its 1-pixel border.
                fits(w, QStringLiteral("the space left of its text inside its frame"), 5, cr.left());
                continue;
            }
            QRect frame;
            if (!FrameOf(label, &frame))
                continue;
            // Where the text is drawn, in the parent's coordinates.
            const Qt::Alignment h = label->alignment() & Qt::AlignHorizontal_Mask;
            int left = label->x() + cr.left();
            if (h & Qt::AlignRight)
                left = label->x() + cr.right() + 1 - textWidth;
            else if (h & Qt::AlignHCenter)
                left = label->x() + cr.left() + (cr.width() - textWidth) / 2;
            const int right = left + textWidth - 1;
            const int freeLeft = left - frame.left() - 1;
            const int freeRight = frame.right() - 1 - right;
            if (freeLeft < 4 || freeRight < 4)
                failures << QStringLiteral("%1: \"%2\" is %3 px from the left and %4 px from the right of its frame")
                                .arg(Name(w), text).arg(freeLeft).arg(freeRight);
            if (label->geometry().bottom() >= frame.bottom() || label->y() <= frame.top())
                failures << QStringLiteral("%1 reaches out of its frame").arg(Name(w));
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            checkFace(w, w->font());
            QStyleOptionButton opt;
            opt.initFrom(button);
            opt.text = button->text();
            opt.icon = button->icon();
            opt.iconSize = button->iconSize();
            const QRect content = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            fits(w, QStringLiteral("\"%1\" and its picture").arg(Drawn(button->text())),
                 fm.horizontalAdvance(Drawn(button->text())) + icon, content.width());
            fits(w, QStringLiteral("the text height"), fm.height(), content.height());
        } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
            if (tool->text().isEmpty() || tool->parentWidget()->inherits("QTabBar"))
                continue;  // the tab bar's scroll arrows
            checkFace(w, w->font());
            fits(w, QStringLiteral("\"%1\" and its picture").arg(tool->text()), tool->sizeHint().width(), tool->width());
            fits(w, QStringLiteral("the height"), tool->sizeHint().height(), tool->height());
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            checkFace(w, w->font());
            QStyleOptionFrame opt;
            opt.initFrom(edit);
            opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
            const QRect content = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
            fits(w, QStringLiteral("a line of text"), fm.height(), content.height());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            checkFace(w, w->font());
            // The title starts 8 pixels in and has 2 pixels on either side.
            fits(w, QStringLiteral("its title"), 8 + 2 + fm.horizontalAdvance(group->title()) + 2 + 4, group->width());
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            checkFace(w, w->font());
            for (int i = 0; i < tabs->count(); ++i)
                fits(w, QStringLiteral("the tab \"%1\"").arg(tabs->tabText(i)),
                     fm.horizontalAdvance(tabs->tabText(i)) + 2 * 4, tabs->tabRect(i).width());
        } else if (auto *bar = qobject_cast<TAdvOfficeStatusBar *>(w)) {
            checkFace(w, w->font());
            QFont bold = w->font();
            bold.setBold(true);  // the styler's panel text is bold
            const QFontMetrics bfm(bold);
            for (int i = 0; i < bar->PanelCount(); ++i)
                fits(w, QStringLiteral("panel %1 \"%2\"").arg(i).arg(bar->Panel(i)->Text()),
                     bfm.horizontalAdvance(bar->Panel(i)->Text()) + 2 * 4, bar->Panel(i)->Width());
        }
    }
    return failures;
}

// Dark pixels (darker than mid grey) in a part of an image.
int Ink(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

} // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void fontMappingIsInstalled_data();
    void fontMappingIsInstalled();
    void formFilesNameTheFacesShown();
    void mainWindowControls();
    void mainWindowPager();
    void exitQuestionCaption();
    void signInDialog();
    void systemErrorDialog_data();
    void systemErrorDialog();
    void picturesLoadWithoutQtSvg();

private:
    std::unique_ptr<TfrmVSR000> StartSignedIn(const std::function<void(TfrmVSR999 *)> &whileSigningIn = {});

    QTemporaryDir m_tmp;
};

void TestForms::initTestCase()
{
    SetUpApplication();
    QVERIFY(m_tmp.isValid());
    QVERIFY(UseProgramSandbox(m_tmp.path()));
    // No settings file: the main window starts with empty fields.
    QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("drive_c"))));
    SetDriveCRoot(m_tmp.filePath(QStringLiteral("drive_c")));
    TCredentialStore::SetFile(m_tmp.filePath(QStringLiteral("vlrSvrReg.users")));
    TCredentialStore store;
    QString error;
    QVERIFY2(store.SetPassword(QStringLiteral("DORVEK"), kAdminPswd, &error), qPrintable(error));
    QVERIFY2(store.Save(&error), qPrintable(error));

    CreateDataModules(this);
}

void TestForms::init()
{
    sLastComment.clear();
    sLogMessage.clear();
}

std::unique_ptr<TfrmVSR000> TestForms::StartSignedIn(const std::function<void(TfrmVSR999 *)> &whileSigningIn)
{
    ModalWatcher watcher([&](QWidget *modal) {
        auto *d = qobject_cast<TfrmVSR999 *>(modal);
        if (!d) {
            modal->close();
            return;
        }
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d))
            qWarning("the sign-in dialog did not become active");
        if (whileSigningIn)
            whileSigningIn(d);
        QTest::keyClicks(d->edUserCode, QStringLiteral("DORVEK"));
        QTest::keyClick(d->edUserCode, Qt::Key_Return);
        QTest::keyClicks(d->edUserPswd, kAdminPswd);
        QTest::keyClick(d->edUserPswd, Qt::Key_Return);
    });
    auto frm = std::make_unique<TfrmVSR000>();
    frm->show();
    return frm;
}

// Every face of the mapping, plain and bold, is on this machine and is the
// face shown, whether a form names it or the Windows face, and the install
// step brings its package.
void TestForms::fontMappingIsInstalled_data()
{
    QTest::addColumn<QString>("windowsFace");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("bold");
    for (const TFontFace &face : FontMapping())
        for (bool bold : {false, true})
            QTest::addRow("%s%s", qPrintable(face.WindowsFace), bold ? " bold" : "")
                << face.WindowsFace << face.Family << face.Package << bold;
}

void TestForms::fontMappingIsInstalled()
{
    QFETCH(QString, windowsFace);
    QFETCH(QString, family);
    QFETCH(QString, package);
    QFETCH(bool, bold);
    const QFont font = FormFont(PlatformFont(windowsFace, 9, bold));
    QCOMPARE(QFontInfo(font).family(), family);
    QCOMPARE(QFontInfo(font).bold(), bold);
    QCOMPARE(font.pixelSize(), 12);  // 9 points at 96 dots per inch
    // A form file that names the face shown gives the same font as code that
    // names the Windows face: both are drawn by one font engine, not two.
    QFont formFile(family, 9);
    formFile.setBold(bold);
    QCOMPARE(FormFont(formFile), font);
    QFile install(QStringLiteral(PROJECT_SOURCE_DIR "/scripts/install-deps.sh"));
    QVERIFY(install.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(install.readAll()).contains(QRegularExpression(QStringLiteral("\\s%1\\s").arg(package))),
             qPrintable(package));
}

// A form file names the face its controls show, never a Windows face: a
// control looks its font up as soon as the form file gives it, before the
// walk maps the face.
void TestForms::formFilesNameTheFacesShown()
{
    QStringList families;
    for (const TFontFace &face : FontMapping())
        families << face.Family;
    const QRegularExpression family(QStringLiteral("<family>([^<]*)</family>"));
    int fonts = 0;
    for (const char *folder : {"/shell", "/foundation"}) {
        QDirIterator it(QStringLiteral(PROJECT_SOURCE_DIR) + QLatin1String(folder), {QStringLiteral("*.ui")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile ui(it.next());
            QVERIFY(ui.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(ui.readAll());
            for (const QRegularExpressionMatch &m : family.globalMatch(text)) {
                ++fonts;
                QVERIFY2(families.contains(m.captured(1)),
                         qPrintable(QStringLiteral("%1 names \"%2\"").arg(ui.fileName(), m.captured(1))));
            }
        }
    }
    QVERIFY(fonts > 0);
}

// Every control of the form, with the page tab, the user code and password,
// the connect button and the connection labels shown.
void TestForms::mainWindowControls()
{
    auto frm = StartSignedIn();
    QVERIFY(!frm->IsClosed());
    QCOMPARE(frm->windowTitle(), QStringLiteral("Velorin Server Registry"));
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm.get()));
    // User code and password mask what they hold from the start.
    for (TAdvEdit *e : {frm->edCommonUser, frm->edCommonPswd}) {
        const QString held = e->text();
        e->setText(QStringLiteral("AB1"));
        QCOMPARE(e->displayText(), QStringLiteral("###"));
        e->setText(held);
    }
    QTest::keyClick(frm.get(), Qt::Key_F12, Qt::ControlModifier);
    QVERIFY(frm->PageTabVisible());
    frm->SysMenuCommand(TfrmVSR000::SC_SYSMODE);
    for (QWidget *w : {static_cast<QWidget *>(frm->btnConnectCommon), static_cast<QWidget *>(frm->lblCommonConnect),
                       static_cast<QWidget *>(frm->lblMaster)})
        w->show();
    QVERIFY(frm->edCommonUser->EditLabel()->isVisible());
    QCoreApplication::processEvents();
    const QStringList failures = CheckForm(frm.get());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// The pager, its tab and its page in the look of PageStylerWhite: the tab 20
// pixels high with its text bold, the page white at the top and
// (236, 239, 244) at the bottom.
void TestForms::mainWindowPager()
{
    auto frm = StartSignedIn();
    QVERIFY(!frm->IsClosed());
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm.get()));
    QTabBar *tabs = frm->pgMain->tabBar();
    // Hidden, the tabs are measured in the window's font: the tab face is
    // not loaded for a tab that nobody sees.
    const QString tabFamily = PlatformFontFamily(sData->PageStylerWhite.TabFont.family());
    QVERIFY(!frm->PageTabVisible());
    QCOMPARE_NE(tabs->font().family(), tabFamily);
    QTest::keyClick(frm.get(), Qt::Key_F12, Qt::ControlModifier);
    QVERIFY(frm->PageTabVisible());
    QCoreApplication::processEvents();
    QCOMPARE(frm->pgMain->Styler(), &sData->PageStylerWhite);
    QCOMPARE(tabs->font().family(), tabFamily);
    QCOMPARE(tabs->tabRect(0).height(), 20);
    const QImage shot = frm->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect page(frm->pgPage0->mapTo(frm.get(), QPoint(0, 0)), frm->pgPage0->size());
    QCOMPARE(QColor(shot.pixel(page.center().x(), page.bottom())), QColor(236, 239, 244));
    QCOMPARE(QColor(shot.pixel(page.right() - 2, page.top())), QColor(255, 255, 255));
    QVERIFY(QColor(shot.pixel(page.center().x(), page.center().y() + 100)).blue()
            > QColor(shot.pixel(page.center().x(), page.center().y() + 100)).red());

    const QRect tab = tabs->tabRect(0).translated(tabs->mapTo(frm.get(), QPoint(0, 0))).adjusted(2, 2, -2, -2);
    const int tabInk = Ink(shot, tab);
    // The same text drawn in the same face without bold takes less ink.
    QImage regular(tab.size(), QImage::Format_RGB32);
    regular.fill(Qt::white);
    {
        QPainter p(&regular);
        QFont font = tabs->font();
        QVERIFY(font.bold());
        font.setBold(false);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(regular.rect(), Qt::AlignCenter, tabs->tabText(0));
    }
    const int regularInk = Ink(regular, regular.rect());
    QVERIFY2(tabInk > regularInk * 5 / 4,
             qPrintable(QStringLiteral("tab text %1 dark pixels, regular weight %2").arg(tabInk).arg(regularInk)));
    QCOMPARE(QColor(shot.pixel(tab.left(), tab.top())), QColor(255, 255, 255));  // the selected tab
}

void TestForms::exitQuestionCaption()
{
    auto frm = StartSignedIn();
    QVERIFY(!frm->IsClosed());
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm.get()));
    QString caption;
    {
        ModalWatcher watcher([&](QWidget *modal) {
            caption = modal->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->button(QMessageBox::No)->click();
            else
                modal->close();
        });
        QTest::keyClick(frm.get(), Qt::Key_Escape);
    }
    QCOMPARE(caption, QStringLiteral("Confirm"));
    QVERIFY(!frm->IsClosed());
}

void TestForms::signInDialog()
{
    QString caption;
    QStringList failures;
    QList<QRect> resized;  // panel, background, status bar, OK button at 800 x 600, then back at design size
    Qt::WindowFlags flags;
    QString masked;  // a password as the dialog shows it
    auto frm = StartSignedIn([&](TfrmVSR999 *d) {
        caption = d->windowTitle();
        d->edUserPswd->setText(QStringLiteral("AB1"));
        masked = d->edUserPswd->displayText();
        d->edUserPswd->clear();
        failures = CheckForm(d);
        flags = d->windowFlags();
        // The panel fills the area above the status bar, which keeps the
        // bottom; the controls on the panel keep their places.
        const QSize design = d->size();
        for (const QSize size : {QSize(800, 600), design}) {
            d->resize(size);
            QCoreApplication::processEvents();
            resized << d->AdvPanel1->geometry() << d->imgMain->geometry() << d->StatusBar1->geometry()
                    << d->btnOK->geometry();
        }
    });
    QVERIFY(!frm->IsClosed());
    QCOMPARE(caption, QStringLiteral("Velorin Server Registry - Sign In"));
    QCOMPARE(masked, QStringLiteral("###"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    // The platform's default frame: sizeable, window menu, minimise, maximise.
    QVERIFY(flags.testFlags(Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    const QList<QRect> expected = {QRect(0, 0, 800, 579), QRect(2, 2, 796, 575), QRect(0, 579, 800, 21),
                                   QRect(326, 112, 117, 34),
                                   QRect(0, 0, 452, 155), QRect(2, 2, 448, 151), QRect(0, 155, 452, 21),
                                   QRect(326, 112, 117, 34)};
    QCOMPARE(resized, expected);
}

void TestForms::systemErrorDialog_data()
{
    QTest::addColumn<QString>("comment");
    QTest::newRow("with comments") << "Log into the set-up module\rand check the connection settings";
    QTest::newRow("without comments") << "";
}

void TestForms::systemErrorDialog()
{
    QFETCH(QString, comment);
    sPrgVersion = QStringLiteral("10.12.99.1234");
    sLastComment = comment;
    sLogMessage = QStringLiteral("Batch of 12 statements");
    QString caption;
    QStringList failures;
    ModalWatcher watcher([&](QWidget *modal) {
        caption = modal->windowTitle();
        failures = CheckForm(modal);
        modal->close();
    });
    sfg_ShowError(QStringLiteral("999992"), QStringLiteral("Connection to the Common Database FAILED"),
                  QStringLiteral("DataCMN"), QStringLiteral("ConnectDB_Common"));
    QCOMPARE(watcher.Seen(), 1);
    QCOMPARE(caption, QStringLiteral("System Error"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

// After every form above has drawn its pictures: the program carries no SVG
// picture of its own (Qt's resources are Qt's), and neither Qt Svg nor its icon engine or image format plugin has
// been loaded.
void TestForms::picturesLoadWithoutQtSvg()
{
    QStringList svgResources;
    QDirIterator it(QStringLiteral(":/"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.startsWith(QLatin1String(":/qt-project.org/")) && file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
            svgResources << file;
    }
    QVERIFY2(svgResources.isEmpty(), qPrintable(svgResources.join(QLatin1Char(' '))));

    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.contains("libQt6Svg"));
    // The PNG pictures are read by Qt's own PNG reader, without trying the
    // format plugins (the SVG one among them) on their contents.
    QVERIFY(!mapped.contains("/imageformats/"));
    QVERIFY(!mapped.contains("/iconengines/"));
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
