#pragma once
// Reading the pictures' PNG files. The pictures are 8-bit RGBA PNGs made at
// build time; they are read with libpng directly, so that reading one needs
// no image format plugin (Qt's image reader looks through every installed
// plugin the first time it is used, even for a format that it reads itself).
#include <QByteArray>
#include <QImage>

// The picture of a PNG file's bytes, as straight (not premultiplied) ARGB32;
// a null image when the bytes are not a PNG that can be read.
QImage ReadPngImage(const QByteArray &bytes);
