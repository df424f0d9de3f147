/*
 * Reads an INI file once, at construction, and answers lookups from memory. The constructor reads
 * and decodes the file's bytes and passes the text to Parse, which splits it into named sections
 * whose key/value entries stay in file order. ReadString matches section and key
 * case-insensitively and strips one pair of matching quotes from the value. If the read fails, the
 * error is kept and no sections are parsed, so every lookup returns its default.
 */
#include "platform/text/IniFile.h"

#include "platform/os/FileAccess.h"
#include "platform/text/AnsiText.h"
#include "platform/text/TextUtil.h"

namespace {

// Removes a pair of quotes only when both ends hold the same quote character. "'abc'" gives abc,
// while "'abc\"" is returned unchanged; the size check keeps a lone quote character as it is.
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

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    const TFileContents file = ReadRegularFile(fileName, MaxSize, true);
    if (!file.Ok) {
        m_readError = file.Error;
        return;
    }
    // A truncated read is still parsed; the flag only records that the text ended early.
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
        // Skipping one CR and then one LF makes CR LF count as a single break, while a lone CR or
        // a lone LF also ends a line.
        pos = end;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\r'))
            ++pos;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n'))
            ++pos;

        // Only a leading ';' marks a comment, so "k=a;b" keeps "a;b" as its value.
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Without a ']' the rest of the line is the name: "[Main" gives Main, "[A]x" gives A,
            // and text after the bracket is dropped.
            const QString name = TrimText(line.mid(1, close < 0 ? -1 : close - 1));
            m_sections.append(Section{name, {}});
            // The pointer is taken after the append, so it always points to the section just
            // added.
            current = &m_sections.last();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Key lines before the first section, or lines without '=', are dropped.
        if (!current || eq < 0)
            continue;
        // Splits at the first '=', so "a=b=c" gives key a and value "b=c". Duplicate keys are
        // kept, and ReadString returns the first one.
        current->Entries.append(Entry{TrimText(line.left(eq)), TrimText(line.mid(eq + 1))});
    }
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    // The names are trimmed to match the trimmed names that Parse stored.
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
