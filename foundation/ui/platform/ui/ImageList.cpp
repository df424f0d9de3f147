/*
 * Supplies fixed-size pictures by index. PngPicture reads a resource PNG through ReadPngImage and
 * keeps it in the global QPixmapCache. TImageList renders each index the first time it is asked
 * for and keeps the result in m_cache; Draw keeps greyed copies in m_disabledCache. SetImageFile
 * clears both caches for that index so the next draw renders it again. Indexes outside 0..count-1
 * are ignored throughout.
 */
#include "platform/ui/ImageList.h"

#include "platform/ui/PngFile.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>

QPixmap PngPicture(const QString &path)
{
    QPixmap picture;
    // The path is the cache key. A file that fails to open or decode is not cached, so each later
    // call reads it again.
    if (QPixmapCache::find(path, &picture))
        return picture;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return picture;
    picture = QPixmap::fromImage(ReadPngImage(file.readAll()));
    if (!picture.isNull())
        QPixmapCache::insert(path, picture);
    return picture;
}

TImageList::TImageList(int width, int height, int count, bool transparent)
    : m_size(width, height), m_count(count), m_transparent(transparent)
{
}

void TImageList::SetImageFile(int index, const QString &path)
{
    if (index < 0 || index >= m_count)
        return;
    m_files.insert(index, path);
    m_cache.remove(index);
    m_disabledCache.remove(index);
}

QPixmap TImageList::render(int index) const
{
    const QString file = m_files.value(index);
    QPixmap picture;
    if (!file.isEmpty()) {
        // A picture of the list's size is shown as it stands.
        picture = PngPicture(file);
        if (picture.size() == m_size)
            return picture;
    }
    QImage image(m_size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A bound file that failed to load leaves picture null, so nothing is drawn and the index
    // shows a fully transparent image, not a tile.
    if (!file.isEmpty()) {
        // Another size is scaled to the list's size.
        QPainter p(&image);
        p.drawPixmap(QRect(QPoint(0, 0), m_size), picture);
        p.end();
        return QPixmap::fromImage(image);
    }

    // A plain tile: a rounded square in a colour of its own, framed.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue moves 47 degrees per index and wraps, so index 8 gets (8 × 47) mod 360 = 16.
    const QColor fill = QColor::fromHsv((index * 47) % 360, 90, 225);
    const qreal inset = m_size.width() / 8.0;
    const QRectF tile = QRectF(QPointF(0, 0), QSizeF(m_size)).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawRoundedRect(tile, inset, inset);
    return QPixmap::fromImage(image);
}

QPixmap TImageList::Pixmap(int index) const
{
    if (index < 0 || index >= m_count)
        return QPixmap();
    auto it = m_cache.find(index);
    if (it == m_cache.end())
        it = m_cache.insert(index, render(index));
    return it.value();
}

QIcon TImageList::Icon(int index) const
{
    const QPixmap pixmap = Pixmap(index);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

void TImageList::Draw(QPainter *painter, int x, int y, int index, bool enabled) const
{
    if (index < 0 || index >= m_count)
        return;
    QPixmap pixmap = Pixmap(index);
    if (!enabled) {
        auto it = m_disabledCache.find(index);
        if (it == m_disabledCache.end()) {
            // Each pixel becomes a light grey between 128 and 255 with half its alpha; opaque
            // black, for example, becomes grey 128 at alpha 127.
            QImage grey = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            for (int row = 0; row < grey.height(); ++row) {
                auto *line = reinterpret_cast<QRgb *>(grey.scanLine(row));
                for (int col = 0; col < grey.width(); ++col) {
                    const int g = 128 + qGray(line[col]) / 2;
                    line[col] = qRgba(g, g, g, qAlpha(line[col]) / 2);
                }
            }
            it = m_disabledCache.insert(index, QPixmap::fromImage(grey));
        }
        pixmap = it.value();
    }
    painter->drawPixmap(x, y, pixmap);
}
