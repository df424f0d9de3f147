#include "platform/text/TextBuffers.h"
#include "platform/text/AnsiText.h"

#include <QStringEncoder>

namespace {
const QLatin1StringView kLineEnd("\r\n");

// Makes room for `needed` bytes or characters in all, at least doubling what
// is there, so that a text written line by line is moved a few times only.
template <typename Text>
void Grow(Text &text, qsizetype needed)
{
    if (needed > text.capacity())
        text.reserve(qMax(needed, 2 * text.capacity()));
}
} // namespace

void TextBuffer::Add(QStringView line, QStringView tail)
{
    if (!m_isWide) {
        // UTF-8 takes at most three bytes for one UTF-16 unit. A lone
        // surrogate has no UTF-8: the line is taken back and the buffer
        // turns to UTF-16.
        const qsizetype used = m_utf8.size();
        Grow(m_utf8, used + 3 * (line.size() + tail.size()) + 2);
        m_utf8.resize(used + 3 * (line.size() + tail.size()));
        QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        char *end = encoder.appendToBuffer(m_utf8.data() + used, line);
        end = encoder.appendToBuffer(end, tail);
        if (!encoder.hasError()) {
            m_utf8.truncate(end - m_utf8.constData());
            m_ends.append(m_utf8.size());
            m_utf8.append(kLineEnd);
            return;
        }
        m_utf8.truncate(used);
        Widen();
    }
    Grow(m_wide, m_wide.size() + line.size() + tail.size() + 2);
    m_wide.append(line);
    m_wide.append(tail);
    m_ends.append(m_wide.size());
    m_wide.append(kLineEnd);
}

void TextBuffer::AddText(TextBuffer &&other)
{
    if (!IsEmpty() || this == &other) {
        Add(other.Text());
        if (this != &other)
            other.Clear();
        return;
    }
    m_isWide = other.m_isWide;
    m_utf8 = std::move(other.m_utf8);
    m_wide = std::move(other.m_wide);
    other.Clear();
    if (m_isWide) {
        m_ends.append(m_wide.size());
        m_wide.append(kLineEnd);
    } else {
        m_ends.append(m_utf8.size());
        m_utf8.append(kLineEnd);
    }
}

QByteArray TextBuffer::AnsiBytes() const
{
    if (m_isWide)
        return ToAnsiBytes(m_wide);
    if (QtPrivate::isAscii(QLatin1StringView(m_utf8)))
        return m_utf8;
    // A piece at a time, each ending where a character ends, so that a large
    // text is never held in UTF-16 as a whole.
    constexpr qsizetype kPiece = 65536;
    QByteArray bytes;
    for (qsizetype at = 0; at < m_utf8.size();) {
        qsizetype end = qMin(m_utf8.size(), at + kPiece);
        while (end < m_utf8.size() && (uchar(m_utf8.at(end)) & 0xC0) == 0x80)
            --end;
        bytes += ToAnsiBytes(QString::fromUtf8(m_utf8.constData() + at, end - at));
        at = end;
    }
    return bytes;
}

QString TextBuffer::Line(int index) const
{
    const qsizetype start = index == 0 ? 0 : m_ends.at(index - 1) + 2;
    if (m_isWide)
        return m_wide.mid(start, m_ends.at(index) - start);
    return QString::fromUtf8(m_utf8.constData() + start, m_ends.at(index) - start);
}

void TextBuffer::Widen()
{
    // Each line end moves to its place in UTF-16: a character of four bytes
    // in UTF-8 takes two units there, every other character one.
    qsizetype units = 0, at = 0;
    for (qsizetype &end : m_ends) {
        for (; at < end; ++at) {
            const uchar byte = uchar(m_utf8.at(at));
            if ((byte & 0xC0) != 0x80)
                units += byte >= 0xF0 ? 2 : 1;
        }
        end = units;
    }
    m_wide = QString::fromUtf8(m_utf8);
    m_utf8 = QByteArray();
    m_isWide = true;
}
