#include "platform/text/IniFile.h"

#include "platform/os/FileAccess.h"
#include "platform/text/TextUtil.h"

#include <QStringDecoder>

namespace {

// Characters of the bytes 0x80 to 0x9F in Windows-1252; the five bytes that
// the code page leaves unassigned keep their own code, as on Windows.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString StripQuotes(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

QString DecodeWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = (u >= 0x80 && u <= 0x9F) ? QChar(kHighControls[u - 0x80]) : QChar(u);
    }
    return text;
}

QString DecodeUtf8OrWindows1252(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return DecodeWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    const TFileContents file = ReadRegularFile(fileName, MaxSize, true);
    if (!file.Ok) {
        m_readError = file.Error;
        return;
    }
    m_truncated = file.Truncated;
    Parse(DecodeUtf8OrWindows1252(file.Bytes));
}

void TIniFile::Parse(const QString &text)
{
    Section *current = nullptr;   // lines before the first section belong to none
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QString line = TrimText(text.mid(pos, end - pos));
        pos = end;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\r'))
            ++pos;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
            ++pos;

        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString name = TrimText(line.mid(1, close < 0 ? -1 : close - 1));
            m_sections.append(Section{name, {}});
            current = &m_sections.last();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue;
        current->Entries.append(Entry{TrimText(line.left(eq)), TrimText(line.mid(eq + 1))});
    }
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const QString sectionName = TrimText(section);
    const QString keyName = TrimText(key);
    for (const Section &s : m_sections) {
        if (s.Name.compare(sectionName, Qt::CaseInsensitive) != 0)
            continue;
        // Only the first section of that name is searched.
        for (const Entry &e : s.Entries)
            if (e.Key.compare(keyName, Qt::CaseInsensitive) == 0)
                return StripQuotes(e.Value);
        return def;
    }
    return def;
}
