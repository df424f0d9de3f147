// Compares a region of the screen with the same region of a reference
// picture, pixel by pixel, and writes what the screen shows there.
//   screen_region X Y W H REFERENCE.png REF-X REF-Y OUT.png
// Exit status 0 when the two regions are the same, 1 when they differ.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 9) {
        std::fprintf(stderr, "usage: screen_region X Y W H REFERENCE.png REF-X REF-Y OUT.png\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0, x, y, w, h).toImage()
                             .convertToFormat(QImage::Format_RGB32);
    shown.save(QString::fromLocal8Bit(argv[8]));
    QImage reference(QString::fromLocal8Bit(argv[5]));
    if (reference.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[5]);
        return 2;
    }
    reference = reference.copy(atoi(argv[6]), atoi(argv[7]), w, h).convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            if (shown.pixel(col, row) != reference.pixel(col, row))
                ++differing;
    std::printf("%d of %d pixels differ\n", differing, w * h);
    return differing == 0 ? 0 : 1;
}
