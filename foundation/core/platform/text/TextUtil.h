#pragma once
// Text helpers with the foundation's rules: trimming removes the leading and
// trailing characters whose code is 32 or less; upper-casing touches only the
// ASCII letters a to z.
#include <QString>

// The line break of messages, comments and failure texts: a carriage return
// standing alone.
inline const QString CR = QStringLiteral("\r");

// A text broken by CR as it is shown or written: a line feed for each CR (a
// CR LF pair counts as one).
inline QString WithLineBreaks(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// A blank in the foundation's sense: a character whose code is 32 or less.
inline bool IsBlankChar(QChar c) { return c.unicode() <= 32; }

// The text without its leading and trailing blanks.
inline QString TrimText(const QString &s)
{
    qsizetype first = 0, last = s.size();
    while (first < last && IsBlankChar(s.at(first)))
        ++first;
    while (last > first && IsBlankChar(s.at(last - 1)))
        --last;
    return s.mid(first, last - first);
}

inline bool IsBlank(const QString &s) { return TrimText(s).isEmpty(); }

inline QString UpperCaseAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return r;
}
