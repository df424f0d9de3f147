// The shared styles module: its image lists, stylers, actions, menu and timer.
#include "DataSYS.h"
#include "platform/ui/ImageList.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QtTest>

namespace {

// An image list of the module by its name.
const TImageList *ImageList(const TsData &data, const QString &name)
{
    // The hash is built on each call. value() returns nullptr for a name not listed, and every
    // caller checks that with QVERIFY before using the result.
    const QHash<QString, const TImageList *> lists = {
        {"MainImages", &data.MainImages},       {"MenuImages", &data.MenuImages},
        {"KeyBoardImages", &data.KeyBoardImages}, {"KeyBoardBlue", &data.KeyBoardBlue},
        {"Images24x24", &data.Images24x24},     {"Images32x32", &data.Images32x32},
        {"Icons24x", &data.Icons24x},           {"Icons32x", &data.Icons32x},
        {"MainMenuKBImages", &data.MainMenuKBImages},
    };
    return lists.value(name);
}

// The colour that most of a picture's opaque pixels lean to: r, b or o (other).
char Dominant(const QImage &image)
{
    // Sums use qint64 because each channel adds up to 255 per pixel over the whole image. Only
    // pixels with alpha above 128 count, so transparent edges do not pull the result. A colour
    // wins only when it is strictly greater than both others; ties and a fully transparent picture
    // (all sums 0) give 'o'. For example, a single pixel (200, 50, 50) gives 'r'.
    qint64 r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) > 128) { r += qRed(px); g += qGreen(px); b += qBlue(px); }
        }
    return r > g && r > b ? 'r' : (b > r && b > g ? 'b' : 'o');
}

} // namespace

class TestSharedData : public QObject {
    Q_OBJECT

private slots:
    // One size column is used for both width and height, because every list holds square images.
    // Count is the number of images in the list.
    void imageListsKeepTheirSizesAndCounts_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("count");
        QTest::newRow("MainImages") << "MainImages" << 16 << 104;
        QTest::newRow("MenuImages") << "MenuImages" << 16 << 4;
        QTest::newRow("KeyBoardImages") << "KeyBoardImages" << 16 << 108;
        QTest::newRow("KeyBoardBlue") << "KeyBoardBlue" << 16 << 118;
        QTest::newRow("Images24x24") << "Images24x24" << 32 << 38;
        QTest::newRow("Images32x32") << "Images32x32" << 32 << 21;
        QTest::newRow("Icons24x") << "Icons24x" << 24 << 150;
        QTest::newRow("Icons32x") << "Icons32x" << 32 << 150;
        QTest::newRow("MainMenuKBImages") << "MainMenuKBImages" << 32 << 31;
    }
    // Valid indices run from 0 to count - 1. For MainImages, index 103 must give a 16 by 16
    // pixmap, while 104 and -1 must give null pixmaps instead of failing.
    void imageListsKeepTheirSizesAndCounts()
    {
        QFETCH(QString, list);
        QFETCH(int, size);
        QFETCH(int, count);
        TsData data;
        const TImageList *images = ImageList(data, list);
        QVERIFY(images);
        QCOMPARE(images->Width(), size);
        QCOMPARE(images->Height(), size);
        QCOMPARE(images->Count(), count);
        QCOMPARE(images->Pixmap(count - 1).size(), QSize(size, size));
        QVERIFY(images->Pixmap(count).isNull());
        QVERIFY(images->Pixmap(-1).isNull());
    }

    // The pictures that the forms bind: our own drawings, mostly opaque.
    void boundPicturesAreOurOwnDrawings_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("index");
        // addRow formats the row name from the index, for example "MainImages 28".
        for (int index : {28, 29, 49, 50, 72, 91, 101})
            QTest::addRow("MainImages %d", index) << "MainImages" << index;
        QTest::newRow("KeyBoardBlue 8") << "KeyBoardBlue" << 8;
        QTest::newRow("Images24x24 0") << "Images24x24" << 0;
        QTest::newRow("Images24x24 8") << "Images24x24" << 8;
    }
    // Each picture must load from an existing file and be mostly opaque. More than one eighth of
    // its pixels must have alpha above 128.
    void boundPicturesAreOurOwnDrawings()
    {
        QFETCH(QString, list);
        QFETCH(int, index);
        TsData data;
        const TImageList *images = ImageList(data, list);
        QVERIFY(images);
        const QString file = images->ImageFile(index);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        const QImage image = images->Pixmap(index).toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        // Uses integer division. For a 16 by 16 image, 256 / 8 = 32, so at least 33 opaque pixels
        // are needed; for 32 by 32 the bar is 128.
        QVERIFY2(opaque > image.width() * image.height() / 8, qPrintable(file));
    }

    // A picture file reads as Qt's own image reader reads it; a file that is
    // missing, empty, not a PNG or cut short gives no picture.
    void pngPictures()
    {
        // Both images are converted to premultiplied ARGB32 before comparing, so only pixel values
        // count, not the format each reader returns.
        for (const char *name : {":/images/system_error.png", ":/images/main_072.png"}) {
            const QString file = QString::fromLatin1(name);
            const QImage expected = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(!expected.isNull(), name);
            QCOMPARE(PngPicture(file).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
        }
        // The bytes of a good PNG are used to build the cut-short files below.
        QFile good(QStringLiteral(":/images/system_error.png"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray png = good.readAll();
        QTemporaryDir dir;
        // Four broken inputs. header-only keeps 33 bytes: the 8-byte PNG signature plus the
        // 25-byte IHDR chunk. Its header is whole but no image data follows. cut keeps the first
        // half of the file.
        const QList<std::pair<QString, QByteArray>> bad = {
            {"empty.png", QByteArray()},
            {"text.png", "not a picture\n"},
            {"cut.png", png.left(png.size() / 2)},
            {"header-only.png", png.left(33)},
        };
        // Each broken file is written into the temporary directory, which is removed when dir goes
        // out of scope at the end of the test.
        for (const auto &[name, bytes] : bad) {
            const QString path = dir.filePath(name);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            QVERIFY2(PngPicture(path).isNull(), qPrintable(name));
        }
        // This file is never created, so the path is missing rather than broken.
        QVERIFY(PngPicture(dir.filePath(QStringLiteral("missing.png"))).isNull());
    }

    // The error icons are mostly red, the default icon mostly blue.
    void iconColours_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<char>("colour");
        QTest::newRow("error 72") << 72 << 'r';
        QTest::newRow("alert 101") << 101 << 'r';
        QTest::newRow("default 49") << 49 << 'b';
    }
    void iconColours()
    {
        QFETCH(int, index);
        QFETCH(char, colour);
        TsData data;
        // All three indices are looked up in MainImages, the same indices the status-bar tests use
        // for the error, alert and default icons.
        QCOMPARE(Dominant(data.MainImages.Pixmap(index).toImage()), colour);
    }

    void drawingAnIndexOutsideTheListDrawsNothing()
    {
        TsData data;
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        // QImage is implicitly shared. Painting into image detaches it, so before keeps the
        // all-white pixels to compare against.
        const QImage before = image;
        QPainter p(&image);
        // Index 104 is MainImages' count, the first index past the end; -1 lies below the start.
        // Neither may change a single pixel.
        data.MainImages.Draw(&p, 0, 0, 104, true);
        data.MainImages.Draw(&p, 0, 0, -1, true);
        p.end();
        QCOMPARE(image, before);
    }

    void statusBarStyler()
    {
        TsData data;
        const TAdvOfficeStatusBarStyler &bar = data.StatusBarWhite;
        // Each colour is compared exactly, channel by channel.
        QCOMPARE(bar.BorderColor, QColor(128, 128, 128));
        QCOMPARE(bar.PanelAppearanceLight.Color, QColor(219, 219, 219));
        QCOMPARE(bar.PanelAppearanceLight.ColorTo, QColor(247, 247, 247));
        QCOMPARE(bar.PanelAppearanceDark.Color, QColor(230, 234, 238));
        QCOMPARE(bar.PanelAppearanceDark.ColorTo, QColor(147, 154, 163));
        QCOMPARE(bar.PanelAppearanceLight.BorderColor, QColor(192, 192, 192));
        QCOMPARE(bar.PanelAppearanceLight.TextColor, QColor(0, 0, 0));
        QVERIFY(bar.PanelAppearanceLight.TextBold && bar.PanelAppearanceDark.TextBold);
        QCOMPARE(bar.SeparatorColor, QColor(128, 128, 64));
    }

    void panelStylers()
    {
        TsData data;
        QCOMPARE(data.PanelStylerWhite.Color, QColor(255, 255, 255));
        // ColorTo must stay an invalid QColor, as a default-constructed one is, and not hold any
        // real colour.
        QVERIFY(!data.PanelStylerWhite.ColorTo.isValid());
        // The white styler has a raised inner bevel and a lowered outer one; the silver styler
        // below has the opposite pair.
        QCOMPARE(data.PanelStylerWhite.BevelInner, TBevel::bvRaised);
        QCOMPARE(data.PanelStylerWhite.BevelOuter, TBevel::bvLowered);
        QCOMPARE(data.PanelStylerWhite.FontColor, QColor(72, 70, 68));
        QCOMPARE(data.PanelStylerWhite.Font.pointSize(), 8);
        QCOMPARE(data.PanelStylerWhite.CaptionFont.pointSize(), 9);

        QCOMPARE(data.PanelStylerSilver.Color, QColor(248, 250, 252));
        QCOMPARE(data.PanelStylerSilver.BevelInner, TBevel::bvLowered);
        QCOMPARE(data.PanelStylerSilver.BevelOuter, TBevel::bvRaised);
        QCOMPARE(data.PanelStylerSilver.FontColor, QColor(8, 55, 114));
        QCOMPARE(data.PanelStylerSilver.CaptionColor, QColor(219, 224, 232));
    }

    void pageStyler()
    {
        TsData data;
        QCOMPARE(data.PageStylerWhite.PageColor, QColor(255, 255, 255));
        QCOMPARE(data.PageStylerWhite.PageColorTo, QColor(236, 239, 244));
        QVERIFY(data.PageStylerWhite.TabFont.bold());
        QCOMPARE(data.PageStylerWhite.TabFont.pointSize(), 9);
        QCOMPARE(data.PageStylerWhite.TabSelectedColor, QColor(255, 255, 255));
    }

    // Each grid style repository: 14 styles numbered on from the one before,
    // and one style sheet.
    void gridStyleRepositories_data()
    {
        QTest::addColumn<QString>("repository");
        // Styles are numbered on across repositories: 1–14, 15–28, 29–42, then 43–56. Each row
        // gives the first number.
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("sheet");   // "" where the name is not checked
        QTest::newRow("cxDBGridStyler") << "cxDBGridStyler" << 1 << "";
        QTest::newRow("cxDBGridStyler2") << "cxDBGridStyler2" << 15 << "";
        QTest::newRow("cxColumnStyler") << "cxColumnStyler" << 29 << "cxGridTableViewStyleSheet1";
        QTest::newRow("cxDBGridStyler3") << "cxDBGridStyler3" << 43 << "";
    }
    void gridStyleRepositories()
    {
        QFETCH(QString, repository);
        QFETCH(int, first);
        QFETCH(QString, sheet);
        TsData data;
        const QHash<QString, const TcxStyleRepository *> repos = {
            {"cxDBGridStyler", &data.cxDBGridStyler}, {"cxDBGridStyler2", &data.cxDBGridStyler2},
            {"cxColumnStyler", &data.cxColumnStyler}, {"cxDBGridStyler3", &data.cxDBGridStyler3}};
        const TcxStyleRepository *repo = repos.value(repository);
        QVERIFY(repo);
        QCOMPARE(repo->Styles.size(), 14);
        // Only the two ends of the range, first and first + 13, are looked up. Together with the
        // count of 14 they pin down the range.
        QVERIFY(repo->Style(QStringLiteral("cxStyle%1").arg(first)));
        QVERIFY(repo->Style(QStringLiteral("cxStyle%1").arg(first + 13)));
        QCOMPARE(repo->StyleSheets.size(), 1);
        // An empty sheet means the style sheet's name is not checked, only that there is exactly
        // one.
        if (!sheet.isEmpty())
            QCOMPARE(repo->StyleSheets.first().Name, sheet);
    }

    void actionsStartDisabled()
    {
        TsData data;
        // Enabled actions are collected by name and text, so a failure message lists exactly which
        // ones are on.
        QCOMPARE(data.ActionList1.size(), 8);
        QStringList enabled;
        for (QAction *a : data.ActionList1)
            if (a->isEnabled())
                enabled << a->objectName() + QLatin1Char(' ') + a->text();
        QCOMPARE(enabled, QStringList());
    }

    void messageTimerStartsStopped()
    {
        TsData data;
        QVERIFY(!data.MsgTimer->isActive());
    }

    void actionShortcuts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("acAdd") << "acAdd" << QKeySequence(Qt::Key_Insert);
        QTest::newRow("acUpdate") << "acUpdate" << QKeySequence(Qt::Key_Return);
        QTest::newRow("acDelete") << "acDelete" << QKeySequence(Qt::Key_Delete);
        QTest::newRow("acExit") << "acExit" << QKeySequence(Qt::Key_Escape);
        // An empty QKeySequence means acGridRestore must have no shortcut at all.
        QTest::newRow("acGridRestore") << "acGridRestore" << QKeySequence();
    }
    void actionShortcuts()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, shortcut);
        TsData data;
        const QHash<QString, QAction *> actions = {{"acAdd", data.acAdd}, {"acUpdate", data.acUpdate},
                                                   {"acDelete", data.acDelete}, {"acExit", data.acExit},
                                                   {"acGridRestore", data.acGridRestore}};
        // Checks for nullptr before the pointer is dereferenced on the next line.
        QVERIFY(actions.value(action));
        QCOMPARE(actions.value(action)->shortcut(), shortcut);
    }

    // The grid menu's entries in order: text and image index, "-" for a separator.
    void gridMenu_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("image");
        QTest::newRow("Customise Grid") << 0 << "Customise Grid" << 44;
        QTest::newRow("first separator") << 1 << "-" << -1;
        QTest::newRow("Print Grid") << 2 << "Print Grid" << 47;
        QTest::newRow("second separator") << 3 << "-" << -1;
        QTest::newRow("Export Grid to Excell") << 4 << "Export Grid to Excell" << 99;
    }
    void gridMenu()
    {
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(int, image);
        TsData data;
        // The menu holds five entries: three actions with two separators between them.
        const QList<QAction *> items = data.mnuGrid->actions();
        QCOMPARE(items.size(), 5);
        const QAction *item = items.at(position);
        // Separator rows end here, so their image value of -1 is never compared.
        if (text == QLatin1String("-")) {
            QVERIFY(item->isSeparator());
            return;
        }
        QCOMPARE(item->text(), text);
        // A missing ImageIndex property converts to 0, so a menu item without it would fail
        // against these indices.
        QCOMPARE(item->property("ImageIndex").toInt(), image);
    }

    void theGlobalDoesNotOutliveItsModule()
    {
        // sData is assigned by hand and then deleted. Nothing in the test resets the pointer, so
        // the null that is checked must come from the module's own destruction.
        sData = new TsData;
        delete sData;
        QVERIFY(sData == nullptr);
    }
};

QTEST_MAIN(TestSharedData)
#include "tst_shareddata.moc"
