#include "platform/text/AnsiText.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

// Written through iconv rather than Qt's encoder, which puts the substitute
// byte 0x1A where the code page lacks a character.
QByteArray ToAnsiBytes(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());

    iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
    if (cd == iconv_t(-1)) {
        // No converter: keep what is plain ASCII and mark the rest.
        for (QChar c : text)
            out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
        return out;
    }

    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buffer[4096];
    while (srcLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof(buffer);
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, qsizetype(dst - buffer));
        if (rc != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // A character without a place in the code page (or a broken
        // sequence): write "?" and step over that one UTF-8 sequence.
        out.append('?');
        size_t skip = 1;
        const unsigned char lead = static_cast<unsigned char>(*src);
        if (lead >= 0xF0)
            skip = 4;
        else if (lead >= 0xE0)
            skip = 3;
        else if (lead >= 0xC0)
            skip = 2;
        skip = qMin(skip, srcLeft);
        src += skip;
        srcLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

QString FromAnsiBytes(const QByteArray &bytes)
{
    // Qt's converter for the code page (through ICU) gives the five
    // unassigned bytes their own code, as Windows does. A Qt built without
    // it falls back to Latin-1, which differs only in 0x80 to 0x9F.
    QStringDecoder decoder("windows-1252", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QString DecodeUtf8OrWindows1252(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return FromAnsiBytes(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

