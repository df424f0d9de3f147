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

namespace {

// The bytes as UTF-8, or a null text when they are not UTF-8. With `cut`, a
// character broken off at the end is dropped.
QString StrictUtf8(QByteArrayView bytes, bool cut)
{
    if (cut) {
        // Step back over at most three continuation bytes to the last lead byte.
        qsizetype lead = bytes.size();
        for (int i = 0; i < 4 && lead > 0; ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes.at(--lead));
            if ((c & 0xC0) != 0x80) {
                const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (bytes.size() - lead < need)
                    bytes = bytes.first(lead);
                break;
            }
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QByteArrayView WithoutUtf8Mark(const QByteArray &bytes, bool &marked)
{
    marked = bytes.startsWith("\xEF\xBB\xBF");
    return QByteArrayView(bytes).sliced(marked ? 3 : 0);
}

} // namespace

QString DecodeUtf8OrWindows1252(const QByteArray &bytes)
{
    bool marked = false;
    const QByteArrayView rest = WithoutUtf8Mark(bytes, marked);
    const QString text = StrictUtf8(rest, false);
    return text.isNull() ? FromAnsiBytes(rest.toByteArray()) : text;
}

TDecodedText DecodeTextFile(const QByteArray &bytes, bool cut)
{
    TDecodedText out;
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QByteArrayView units = QByteArrayView(bytes).sliced(2);
        if (cut)
            units = units.first(units.size() & ~qsizetype(1));
        if (units.size() % 2 != 0) {
            out.Refused = true;
            out.Problem = QStringLiteral("marked UTF-16 but ends in half a character");
            return out;
        }
        QString text(units.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto b0 = static_cast<unsigned char>(units.at(2 * i));
            const auto b1 = static_cast<unsigned char>(units.at(2 * i + 1));
            text[i] = QChar(char16_t(littleEndian ? b0 | (b1 << 8) : (b0 << 8) | b1));
        }
        if (cut && !text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool paired = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            if (paired) {
                ++i;
            } else if (c.isSurrogate()) {
                out.Refused = true;
                out.Problem = QStringLiteral("marked UTF-16 but holds a broken surrogate pair at byte %1")
                                  .arg(2 + 2 * i);
                return out;
            }
        }
        out.Text = text;
        return out;
    }
    bool marked = false;
    const QByteArrayView rest = WithoutUtf8Mark(bytes, marked);
    out.Text = StrictUtf8(rest, cut);
    if (out.Text.isNull()) {
        out.Text = FromAnsiBytes(rest.toByteArray());
        if (marked)
            out.Problem = QStringLiteral("marked UTF-8 but not valid UTF-8: read as Windows-1252");
    }
    return out;
}
