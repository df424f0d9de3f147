/*
 * Splits connection strings into name/value items and writes them back, in either the OLE DB
 * syntax or the ODBC one. ParseConnString walks the text once with one position that the helpers
 * move forward, and ReadEnclosed takes a quoted or braced value and leaves that position at the
 * ";" or the end. QuoteConnStrValue adds quotes or braces only when the parser would otherwise
 * trim, split or misread the value, so the output of JoinConnString parses back to the same
 * values.
 */
#include "platform/db/ConnString.h"

#include "platform/text/TextUtil.h"

namespace {

// The message holds both the reason and the whole text that failed.
[[noreturn]] void Malformed(const QString &text, const QString &why)
{
    throw EConnStringError(QStringLiteral("Invalid connection string (%1): %2").arg(why, text));
}

// Returns the first position at or after pos that is not blank, or the size when only blanks are
// left.
qsizetype SkipBlanks(const QString &s, qsizetype pos)
{
    while (pos < s.size() && IsBlankChar(s.at(pos)))
        ++pos;
    return pos;
}

// Reads the value enclosed by `close` (opened at pos - 1), a doubled `close`
// standing for one; then only blanks until ";" or the end.
QString ReadEnclosed(const QString &text, qsizetype &pos, QChar close, const char *what)
{
    QString value;
    for (;;) {
        if (pos >= text.size())
            Malformed(text, QStringLiteral("unclosed %1").arg(QLatin1String(what)));
        const QChar c = text.at(pos++);
        if (c != close) {
            value += c;
            continue;
        }
        // A doubled closing mark stands for one: a''b inside single quotes gives a'b, and the
        // position moves past both marks.
        if (pos < text.size() && text.at(pos) == close) {
            value += c;
            ++pos;
            continue;
        }
        break;
    }
    // The position is left on the ";", which the caller steps over, or at the end; any other text
    // after the closing mark raises.
    pos = SkipBlanks(text, pos);
    if (pos < text.size() && text.at(pos) != QLatin1Char(';'))
        Malformed(text, QStringLiteral("text after a closing %1").arg(QLatin1String(what)));
    return value;
}

bool NeedsOdbcBraces(const QString &value)
{
    if (value.isEmpty())
        return false;
    // The parser trims blanks at either end of an unbraced value, so such a value needs braces to
    // keep them. An empty value is written bare and reads back empty.
    if (IsBlankChar(value.front()) || IsBlankChar(value.back()))
        return true;
    for (const QChar c : value)
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('='))
            return true;
    return false;
}

bool NeedsOleDbQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    // A leading "=" would read as a doubled "=" of the name.
    if (IsBlankChar(value.front()) || IsBlankChar(value.back()) || value.front() == QLatin1Char('='))
        return true;
    for (const QChar c : value)
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return true;
    return false;
}

} // namespace

ConnStrSyntax ConnStringSyntax(const QString &text)
{
    // Only the text before the first "=" counts, trimmed, so "driver = {x};" is ODBC. A string
    // without any "=" gives an empty name and so OLE DB.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString first = TrimText(text.left(eq < 0 ? 0 : eq));
    for (const char *odbc : {"Driver", "DSN", "FileDSN"})
        if (first.compare(QLatin1String(odbc), Qt::CaseInsensitive) == 0)
            return ConnStrSyntax::Odbc;
    return ConnStrSyntax::OleDb;
}

ConnStrItems ParseConnString(const QString &text, ConnStrSyntax syntax)
{
    ConnStrItems items;
    qsizetype pos = 0;
    // Each pass reads one item: it skips leading blanks and empty ";" items, then reads a name, a
    // value and the ";" after it.
    while (pos < text.size()) {
        pos = SkipBlanks(text, pos);
        if (pos >= text.size())
            break;
        if (text.at(pos) == QLatin1Char(';')) {
            ++pos;
            continue;
        }

        // The name, up to the first "=" (in OLE DB syntax "==" is an "=" of the name).
        QString name;
        for (;;) {
            if (pos >= text.size() || text.at(pos) == QLatin1Char(';'))
                Malformed(text, QStringLiteral("an item without \"=\""));
            const QChar c = text.at(pos++);
            if (c != QLatin1Char('=')) {
                name += c;
                continue;
            }
            // Only OLE DB folds "==": "a==b=c" gives the name "a=b" and the value "c". In ODBC the
            // first "=" ends the name.
            if (syntax == ConnStrSyntax::OleDb && pos < text.size() && text.at(pos) == QLatin1Char('=')) {
                name += c;
                ++pos;
                continue;
            }
            break;
        }
        name = TrimText(name);
        if (name.isEmpty())
            Malformed(text, QStringLiteral("an item without a name"));

        pos = SkipBlanks(text, pos);
        QString value;
        // A quote or brace counts only as the first non-blank character of the value; one further
        // in is kept as text, as in x'y.
        const QChar open = pos < text.size() ? text.at(pos) : QChar();
        if (syntax == ConnStrSyntax::Odbc && open == QLatin1Char('{')) {
            ++pos;
            value = ReadEnclosed(text, pos, QLatin1Char('}'), "brace");
        } else if (syntax == ConnStrSyntax::OleDb && (open == QLatin1Char('"') || open == QLatin1Char('\''))) {
            ++pos;
            value = ReadEnclosed(text, pos, open, "quote");
        } else {
            // An unquoted value runs to the next ";" and is trimmed, so "n = v ;" gives "v".
            const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
            value = TrimText(text.mid(pos, end < 0 ? -1 : end - pos));
            pos = end < 0 ? text.size() : end;
        }
        if (pos < text.size())
            ++pos;   // the ";"
        items.append(ConnStrItem{name, value});
    }
    return items;
}

std::optional<QString> ConnStringValue(const ConnStrItems &items, const QString &name, ConnStrSyntax syntax)
{
    std::optional<QString> found;
    for (const ConnStrItem &item : items) {
        if (item.Name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Each match overwrites found, so OLE DB syntax ends with the last one; the break keeps
        // the first in ODBC.
        found = item.Value;
        if (syntax == ConnStrSyntax::Odbc)
            break;
    }
    return found;
}

QString BraceConnStrValue(const QString &value)
{
    // For example, a}b becomes {a}}b}.
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

QString QuoteConnStrValue(const QString &value, ConnStrSyntax syntax)
{
    if (syntax == ConnStrSyntax::Odbc) {
        if (!NeedsOdbcBraces(value))
            return value;
        return BraceConnStrValue(value);
    }
    if (!NeedsOleDbQuotes(value))
        return value;
    // Double quotes, unless the value holds a double quote and no single one.
    const QChar quote = value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\''))
                            ? QLatin1Char('\'') : QLatin1Char('"');
    return quote + QString(value).replace(quote, QString(2, quote)) + quote;
}

QString JoinConnString(const ConnStrItems &items, ConnStrSyntax syntax)
{
    QString text;
    for (const ConnStrItem &item : items) {
        QString name = item.Name;
        if (syntax == ConnStrSyntax::OleDb)
            name.replace(QLatin1Char('='), QLatin1String("=="));
        text += name + QLatin1Char('=') + QuoteConnStrValue(item.Value, syntax) + QLatin1Char(';');
    }
    return text;
}
