// Build-time tool: renders one SVG picture to a PNG of exactly the pixels
// that Qt Svg draws for it in one kind of use, so that the programs carry
// the pixels and never load Qt Svg.
//
//   render_picture pixmap IN.svg OUT.png W H   as QPixmap(IN) loads it (its own size)
//   render_picture icon   IN.svg OUT.png W H   as QIcon(IN).pixmap(W x H) draws it
//   render_picture paint  IN.svg OUT.png W H   painted with QSvgRenderer, antialiased,
//                                              into a transparent W x H image
//
// W x H is the size at which the program shows the picture; a picture that
// does not come out at that size is an error.
//
// Qt Svg draws into premultiplied ARGB; a PNG holds straight (unpremultiplied)
// colour, and the program premultiplies it again when it loads the file. Qt's
// unpremultiplication is the exact inverse of its premultiplication for every
// colour a premultiplied pixel can hold, so the pixels come back as drawn; the
// tool reads the written file back as the program loads it and fails if any
// pixel differs.
//
// The file is written with libpng, 8-bit RGBA, every row unfiltered and
// deflated at the highest level: the pictures are smooth, so they stay small,
// and reading them needs no row filter to be undone (the adaptive filters
// that QImage's writer picks cost the reader several times as much).
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "platform/ui/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

int Fail(const QString &message)
{
    std::fprintf(stderr, "render_picture: %s\n", qPrintable(message));
    return 1;
}

QImage Render(const QString &mode, const QString &file, QSize size)
{
    if (mode == QLatin1String("pixmap")) {
        QImageReader reader(file);
        return reader.read();
    }
    if (mode == QLatin1String("icon"))
        return QIcon(file).pixmap(size).toImage();
    if (mode == QLatin1String("paint")) {
        QSvgRenderer svg(file);
        if (!svg.isValid())
            return QImage();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        return image;
    }
    return QImage();
}

// Writes straight 8-bit RGBA rows, unfiltered, at the highest compression.
bool WritePng(const QImage &straight, const QString &path)
{
    const QImage rgba = straight.convertToFormat(QImage::Format_RGBA8888);
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < rgba.height(); ++y)
        png_write_row(png, rgba.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return Fail(QStringLiteral("usage: render_picture pixmap|icon|paint IN.svg OUT.png WIDTH HEIGHT"));
    const QString &mode = args[1];
    const QString &in = args[2];
    const QString &out = args[3];
    bool okW = false, okH = false;
    const QSize size(args[4].toInt(&okW), args[5].toInt(&okH));
    if (!okW || !okH || size.isEmpty())
        return Fail(QStringLiteral("bad size %1 x %2").arg(args[4], args[5]));

    QImage drawn = Render(mode, in, size);
    if (drawn.isNull())
        return Fail(QStringLiteral("%1: cannot draw it as %2").arg(in, mode));
    if (drawn.size() != size)
        return Fail(QStringLiteral("%1: drawn at %2 x %3, shown at %4 x %5")
                        .arg(in).arg(drawn.width()).arg(drawn.height()).arg(size.width()).arg(size.height()));
    drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    if (!WritePng(drawn.convertToFormat(QImage::Format_ARGB32), out))
        return Fail(QStringLiteral("cannot write %1").arg(out));

    // The file as the program loads it.
    QFile written(out);
    if (!written.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1 back").arg(out));
    const QImage loaded = ReadPngImage(written.readAll()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (loaded != drawn)
        return Fail(QStringLiteral("%1: the written pixels differ from the drawn ones").arg(out));
    return 0;
}
