#pragma once
// An image list: a fixed number of pictures of one size, drawn by index.
// Pictures that the forms rely on are bitmap resource files (PNG, made at the
// list's size); every other index holds a plain generated tile of the list's
// size.
#include <QMap>
#include <QPixmap>
#include <QSize>
#include <QString>

class QIcon;
class QPainter;

// A PNG picture of the resources (":/..."), read by libpng alone (see
// PngFile.h): no image format plugin is looked for. Read once and kept
// in the pixmap cache for the windows that show it again. A null pixmap if
// the file is missing or not a PNG.
QPixmap PngPicture(const QString &path);

class TImageList {
public:
    TImageList(int width, int height, int count, bool transparent = true);

    int Width() const { return m_size.width(); }
    int Height() const { return m_size.height(); }
    QSize Size() const { return m_size; }
    int Count() const { return m_count; }
    bool Transparent() const { return m_transparent; }

    // Binds the picture of one index to a resource file (":/..."); the file is
    // loaded, scaled to the list's size if it has another, when the picture is
    // first drawn.
    void SetImageFile(int index, const QString &path);
    QString ImageFile(int index) const { return m_files.value(index); }

    // The picture of an index; a null pixmap for an index outside the list.
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;

    // Draws one picture with its top-left corner at (x, y); a disabled
    // picture is drawn greyed. An index outside the list draws nothing.
    void Draw(QPainter *painter, int x, int y, int index, bool enabled = true) const;

private:
    QPixmap render(int index) const;

    QSize m_size;
    int m_count;
    bool m_transparent;
    QMap<int, QString> m_files;
    mutable QMap<int, QPixmap> m_cache;
    mutable QMap<int, QPixmap> m_disabledCache;
};
