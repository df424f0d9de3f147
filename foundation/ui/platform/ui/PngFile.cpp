#include "platform/ui/PngFile.h"

#include <QSysInfo>

#include <png.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Fresh pages cost a fault each at their first write. The decoder writes
// every row at once, so the buffer's pages are mapped in one call first; a
// kernel without the call leaves them to fault as before.
void MapPagesNow(uchar *data, qsizetype size)
{
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = std::uintptr_t(::getpagesize());
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + std::uintptr_t(size)) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace

QImage ReadPngImage(const QByteArray &bytes)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size())))
        return QImage();
    // QImage::Format_ARGB32 holds each pixel as one 32-bit word 0xAARRGGBB.
    png.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
    if (image.isNull()) {
        png_image_free(&png);
        return QImage();
    }
    MapPagesNow(image.bits(), image.sizeInBytes());
    if (!png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr))
        return QImage();  // libpng has freed its reader
    return image;
}
