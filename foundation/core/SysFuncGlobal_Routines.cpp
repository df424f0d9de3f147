// Small date, time, text and number routines.
#include "SysFuncGlobal.h"

#include <QTime>

namespace {
// Zero-pads to at least two digits: 7 gives "07", and 123 stays "123".
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
}

QString sfg_GetTimeStr()
{
    const QTime now = QTime::currentTime();
    return TwoDigits(now.hour()) + QLatin1Char(':') + TwoDigits(now.minute()) + QLatin1Char(':')
           + TwoDigits(now.second());
}

QString sfg_DateToYMD(const QString &s)
{
    // Reads fixed positions and skips whatever sits at 4 and 7: "abcd-ef-gh" gives "abcdefgh".
    // Text shorter than ten characters yields overlapping or short pieces.
    return s.mid(0, 4) + s.mid(5, 2) + s.right(2);
}

QString sfg_YMDToDate(const QString &s)
{
    return s.mid(0, 4) + QLatin1Char('/') + s.mid(4, 2) + QLatin1Char('/') + s.right(2);
}

// Copies characters up to the first space and drops control characters below 32: "ab\tc d" gives
// "abc".
QString sfg_DatePart(const QString &s)
{
    QString result;
    for (const QChar c : s) {
        if (c.unicode() == 32)
            break;
        if (c.unicode() >= 32)
            result += c;
    }
    return result;
}

QString sfg_PadRight(const QString &s, QChar c, qint32 width)
{
    // When width is at or below the length, s comes back unchanged and is never truncated.
    const qint64 n = qint64(width) - s.size();
    return n >= 1 ? s + QString(n, c) : s;
}

QString sfg_PadLeft(const QString &s, QChar c, qint32 width)
{
    const qint64 n = qint64(width) - s.size();
    return n >= 1 ? QString(n, c) + s : s;
}

// Returns 0 for blank text or for any character other than digits, '.' and '-'. So "1,5" and " 3"
// both give 0.
double sfg_StrToNum(const QString &s)
{
    if (IsBlank(s))
        return 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-'))
            return 0;
    }
    return StrToFloat(s);
}
