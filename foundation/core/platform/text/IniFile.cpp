#include "platform/text/IniFile.h"

#include "platform/os/FileAccess.h"
#include "platform/text/AnsiText.h"
#include "platform/text/TextUtil.h"

namespace {

QString StripQuotes(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// One line of INI text, as the reader sees it.
struct IniLine {
    enum Type { Other, SectionHeader, KeyValue };
    Type Kind = Other;
    qsizetype Begin = 0;   // where the line starts in the text
    qsizetype End = 0;     // where it ends, before its line end
    QString Name;        // of the section or the key, without blanks
    QString Value;       // of the key, without blanks, quotes kept
};

// The lines of INI text, which may end in LF, CR LF or CR. Blank lines and
// comments are of kind Other, and so is a line that is neither a section
// header nor holds a "=".
QList<IniLine> ScanLines(const QString &text)
{
    QList<IniLine> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        IniLine line;
        line.Begin = pos;
        line.End = end;
        const QString body = TrimText(text.mid(pos, end - pos));
        pos = end;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\r'))
            ++pos;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
            ++pos;

        if (body.isEmpty() || body.front() == QLatin1Char(';')) {
            // a comment
        } else if (body.front() == QLatin1Char('[')) {
            const qsizetype close = body.indexOf(QLatin1Char(']'));
            line.Kind = IniLine::SectionHeader;
            line.Name = TrimText(body.mid(1, close < 0 ? -1 : close - 1));
        } else if (const qsizetype eq = body.indexOf(QLatin1Char('=')); eq >= 0) {
            line.Kind = IniLine::KeyValue;
            line.Name = TrimText(body.left(eq));
            line.Value = TrimText(body.mid(eq + 1));
        }
        lines.append(line);
    }
    return lines;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value as a key line holds it, so that the reader gives it back.
QString QuotedIfNeeded(const QString &value)
{
    if (TrimText(value) != value || StripQuotes(value) != value)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    const TFileContents file = ReadRegularFile(fileName, MaxSize, true);
    if (!file.Ok) {
        m_readError = file.Error;
        return;
    }
    m_truncated = file.Truncated;
    const TDecodedText decoded = DecodeTextFile(file.Bytes, file.Truncated);
    if (decoded.Refused) {
        m_readError = decoded.Problem;
        return;
    }
    m_decodeNote = decoded.Problem;
    Parse(decoded.Text);
}

void TIniFile::Parse(const QString &text)
{
    Section *current = nullptr;   // lines before the first section belong to none
    for (const IniLine &line : ScanLines(text)) {
        if (line.Kind == IniLine::SectionHeader) {
            m_sections.append(Section{line.Name, {}});
            current = &m_sections.last();
        } else if (line.Kind == IniLine::KeyValue && current) {
            current->Entries.append(Entry{line.Name, line.Value});
        }
    }
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const QString sectionName = TrimText(section);
    const QString keyName = TrimText(key);
    for (const Section &s : m_sections) {
        if (!SameName(s.Name, sectionName))
            continue;
        // Only the first section of that name is searched.
        for (const Entry &e : s.Entries)
            if (SameName(e.Key, keyName))
                return StripQuotes(e.Value);
        return def;
    }
    return def;
}

QString WithIniValue(const QString &text, const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = TrimText(section);
    const QString keyName = TrimText(key);
    const QString keyLine = keyName + QLatin1Char('=') + QuotedIfNeeded(value);
    const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
    const QString lineEnd = firstEnd > 0 && text.at(firstEnd - 1) == QLatin1Char('\r') ? QStringLiteral("\r\n")
                                                                                     : QStringLiteral("\n");

    const QList<IniLine> lines = ScanLines(text);
    qsizetype header = -1;   // the first section of that name
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i)
        if (lines.at(i).Kind == IniLine::SectionHeader && SameName(lines.at(i).Name, sectionName))
            header = i;
    if (header < 0) {
        QString changed = text;
        if (!changed.isEmpty() && !changed.endsWith(QLatin1Char('\n')) && !changed.endsWith(QLatin1Char('\r')))
            changed += lineEnd;
        return changed + QLatin1Char('[') + sectionName + QLatin1Char(']') + lineEnd + keyLine + lineEnd;
    }

    qsizetype last = header;   // the section's last key line, or its header
    for (qsizetype i = header + 1; i < lines.size() && lines.at(i).Kind != IniLine::SectionHeader; ++i) {
        const IniLine &line = lines.at(i);
        if (line.Kind != IniLine::KeyValue)
            continue;
        if (SameName(line.Name, keyName)) {
            if (StripQuotes(line.Value) == value)
                return text;
            return QString(text).replace(line.Begin, line.End - line.Begin, keyLine);
        }
        last = i;
    }
    return QString(text).insert(lines.at(last).End, lineEnd + keyLine);
}
