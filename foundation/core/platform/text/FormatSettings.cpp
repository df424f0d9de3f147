// The process's format settings and the conversions that follow them.
//
// Patterns use the platform's letters: d, dd (day), m, mm (month; after an
// hour it means the minute), mmm, mmmm (month names), yy, yyyy (year), h, hh,
// n, nn, s, ss, z, zzz, "ampm" (12-hour clock with an AM/PM mark); "/" stands
// for DateSeparator and ":" for TimeSeparator; text in quotes is copied as it
// is. The start values come from the machine's regional settings.
#include "platform/text/FormatSettings.h"

#include <cmath>
#include <cstdio>

#include "platform/Exception.h"

#include <QLocale>

#include <limits>

namespace {

// Turns a Qt date or time pattern into the platform's letters and finds its
// separator (the first character that is not part of a field).
void FromQtPattern(const QString &qt, bool isDate, QString &pattern, QChar &separator)
{
    pattern.clear();
    separator = QChar();
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt.at(i);
        qsizetype run = 1;
        while (i + run < qt.size() && qt.at(i + run) == c)
            ++run;
        i += run;
        switch (c.unicode()) {
        case 'd':
            if (run <= 2)                      // day names do not belong in a short date
                pattern += QString(run, QLatin1Char('d'));
            break;
        case 'M':
            pattern += QStringLiteral("mm").left(run >= 2 ? 2 : 1);
            break;
        case 'y':
            pattern += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'H': case 'h':
            pattern += QString(qMin<qsizetype>(run, 2), QLatin1Char('h'));
            break;
        case 'm':
            pattern += QString(qMin<qsizetype>(run, 2), QLatin1Char('n'));
            break;
        case 's':
            pattern += QString(qMin<qsizetype>(run, 2), QLatin1Char('s'));
            break;
        case 'A': case 'a':
            if (!isDate)
                pattern += QStringLiteral("ampm");
            break;
        case 't':                               // time zone: not shown
            break;
        default:
            if (c.isLetter())
                break;
            for (qsizetype k = 0; k < run; ++k) {
                if (separator.isNull())
                    separator = c;
                if (c == separator)
                    pattern += isDate ? QLatin1Char('/') : QLatin1Char(':');
                else
                    pattern += c;
            }
        }
    }
    pattern = pattern.trimmed();
    if (separator.isNull())
        separator = isDate ? QLatin1Char('/') : QLatin1Char(':');
}

// Whether a Qt date pattern writes the day, the month and the year, each as
// a number (not as a name).
bool NumericDayMonthYear(const QString &qt)
{
    bool day = false, month = false, year = false;
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt.at(i);
        if (c == QLatin1Char('\'')) {   // quoted text
            const qsizetype end = qt.indexOf(c, i + 1);
            i = end < 0 ? qt.size() : end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < qt.size() && qt.at(i + run) == c)
            ++run;
        i += run;
        if (c == QLatin1Char('d') && run <= 2)
            day = true;
        else if (c == QLatin1Char('M') && run <= 2)
            month = true;
        else if (c == QLatin1Char('y'))
            year = true;
    }
    return day && month && year;
}

TFormatSettings SystemFormatSettings()
{
    const QLocale locale = QLocale::system();
    TFormatSettings fs;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    if (NumericDayMonthYear(shortDate)) {
        FromQtPattern(shortDate, true, fs.ShortDateFormat, fs.DateSeparator);
    } else {
        // A locale without a numeric short date (the C and POSIX locales
        // write the month's name): the invariant culture's form.
        fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
        fs.DateSeparator = QLatin1Char('/');
    }
    FromQtPattern(locale.timeFormat(QLocale::LongFormat), false, fs.LongTimeFormat, fs.TimeSeparator);
    if (fs.LongTimeFormat.isEmpty())
        fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    const QString point = locale.decimalPoint();
    fs.DecimalSeparator = point.size() == 1 ? point.at(0) : QLatin1Char('.');
    return fs;
}

bool StartsWithCI(const QString &s, qsizetype at, QLatin1StringView word)
{
    return s.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Writes a date and time with a pattern of the platform's letters. Each
// number is written by the C locale (ASCII digits, as the platform writes
// them whatever the language); the names of days and months and the AM/PM
// mark (as it stands) come from the machine's locale. On a 12-hour clock
// ("ampm" anywhere in the pattern) the hour is written as the clock shows it.
QString FormatWith(const QString &format, const QDate &date, const QTime &time)
{
    const bool twelveHour = format.contains(QLatin1String("ampm"), Qt::CaseInsensitive)
                            || format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive);
    const QLocale locale = QLocale::system();
    const QLocale numbers = QLocale::c();
    QTime shown = time;
    if (twelveHour) {
        const int hour = time.hour() % 12;
        shown = QTime(hour == 0 ? 12 : hour, time.minute(), time.second(), time.msec());
    }
    const QDateTime at(date, shown, Qt::UTC);
    // One field in Qt's letters, `count` of them.
    const auto field = [&](char16_t letter, qsizetype count) {
        return numbers.toString(at, QString(count, QChar(letter)));
    };

    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (StartsWithCI(format, i, QLatin1StringView("ampm"))
            || StartsWithCI(format, i, QLatin1StringView("am/pm"))) {
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            i += format.at(i + 2) == QLatin1Char('/') ? 5 : 4;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == lower)
            ++run;
        switch (lower.unicode()) {
        case 'd':
            out += run <= 2 ? field(u'd', run)
                            : locale.dayName(date.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case 'm':
            if (afterHour && run <= 2)                   // the minute after an hour
                out += field(u'm', run);
            else
                out += run <= 2 ? field(u'M', run)
                                : locale.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case 'y':
            // "yyyy" is four digits at least, so that a year below 1000 reads back as itself.
            out += field(u'y', run <= 2 ? 2 : 4);
            afterHour = false;
            break;
        case 'h':
            out += field(u'H', qMin<qsizetype>(run, 2));
            afterHour = true;
            break;
        case 'n':
            out += field(u'm', qMin<qsizetype>(run, 2));
            afterHour = false;
            break;
        case 's':
            out += field(u's', qMin<qsizetype>(run, 2));
            afterHour = false;
            break;
        case 'z':
            // Qt's "z" drops trailing zeros; the platform's writes the whole number.
            out += run < 3 ? QString::number(time.msec()) : field(u'z', 3);
            afterHour = false;
            break;
        case '/':
            out += QString(run, FormatSettings.DateSeparator);
            break;
        case ':':
            out += QString(run, FormatSettings.TimeSeparator);
            break;
        default:
            out += format.mid(i, run);
        }
        i += run;
    }
    return out;
}

// Reads a run of decimal digits (at most `maxDigits`) at `pos`.
bool ScanNumber(const QString &s, qsizetype &pos, int &value, int &digits, int maxDigits)
{
    value = 0;
    digits = 0;
    while (pos < s.size() && s.at(pos).unicode() >= '0' && s.at(pos).unicode() <= '9') {
        if (++digits > maxDigits)
            return false;
        value = value * 10 + (s.at(pos).unicode() - '0');
        ++pos;
    }
    return digits > 0;
}

void SkipBlanks(const QString &s, qsizetype &pos)
{
    while (pos < s.size() && s.at(pos) == QLatin1Char(' '))
        ++pos;
}

[[noreturn]] void NotADate(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

} // namespace

TFormatSettings FormatSettings = SystemFormatSettings();

QString DateToStr(const QDate &date)
{
    return FormatWith(FormatSettings.ShortDateFormat, date, QTime(0, 0));
}

QString DateTimeToStr(const QDateTime &dateTime)
{
    // As on the platform, a time of exactly midnight is not written.
    const QTime time = dateTime.time();
    QString text = DateToStr(dateTime.date());
    if (time != QTime(0, 0))
        text += QLatin1Char(' ') + FormatWith(FormatSettings.LongTimeFormat, dateTime.date(), time);
    return text;
}

QDate StrToDate(const QString &text)
{
    // The order of day, month and year is that of the first field letter of
    // the short date format; two numbers alone mean a date of this year.
    enum { DMY, MDY, YMD } order = DMY;
    for (const QChar c : FormatSettings.ShortDateFormat) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('y')) { order = YMD; break; }
        if (l == QLatin1Char('m')) { order = MDY; break; }
        if (l == QLatin1Char('d')) { order = DMY; break; }
    }
    qsizetype pos = 0;
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    bool separatorLast = false;
    while (count < 3) {
        SkipBlanks(text, pos);
        if (!ScanNumber(text, pos, n[count], digits[count], 4))
            NotADate(text);
        ++count;
        if (FormatSettings.DateSeparator != QLatin1Char(' '))
            SkipBlanks(text, pos);
        separatorLast = pos < text.size() && text.at(pos) == FormatSettings.DateSeparator;
        if (!separatorLast)
            break;
        ++pos;
    }
    // A separator after the last number is allowed only where the format ends in one.
    if (separatorLast && FormatSettings.DateSeparator != QLatin1Char(' ')
        && !FormatSettings.ShortDateFormat.endsWith(QLatin1Char('/')))
        NotADate(text);
    SkipBlanks(text, pos);
    if (count < 2 || pos != text.size())
        NotADate(text);

    const QDate today = QDate::currentDate();
    int year = today.year(), month = 0, day = 0, yearDigits = 4;
    if (count == 2) {
        if (order == DMY) { day = n[0]; month = n[1]; }
        else { month = n[0]; day = n[1]; }
    } else {
        switch (order) {
        case DMY: day = n[0]; month = n[1]; year = n[2]; yearDigits = digits[2]; break;
        case MDY: month = n[0]; day = n[1]; year = n[2]; yearDigits = digits[2]; break;
        case YMD: year = n[0]; month = n[1]; day = n[2]; yearDigits = digits[0]; break;
        }
        if (yearDigits <= 2) {
            // Two-digit years fall within the 50 years before and after now.
            year += today.year() / 100 * 100;
            if (year < today.year() - 50)
                year += 100;
            else if (year > today.year() + 50)
                year -= 100;
        }
    }
    const QDate date(year, month, day);
    if (year < 1 || !date.isValid())
        NotADate(text);
    return date;
}

double StrToFloat(const QString &text)
{
    // An optional leading minus, digits and at most one decimal separator.
    QString plain;
    plain.reserve(text.size());
    bool separator = false;
    bool digit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            digit = true;
            plain += c;
        } else if (c == FormatSettings.DecimalSeparator && !separator) {
            separator = true;
            plain += QLatin1Char('.');
        } else if (c == QLatin1Char('-') && i == 0) {
            plain += c;
        } else {
            digit = false;
            break;
        }
    }
    bool ok = false;
    const double value = digit ? QLocale::c().toDouble(plain, &ok) : 0.0;
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString FloatToStr(double value, int precision)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    precision = qBound(1, precision, 17);
    // printf rounds correctly to the digits asked for: "-d.ddde+XX".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    const QByteArray printed(buffer);
    const qsizetype e = printed.indexOf('e');
    const bool negative = printed.startsWith('-');
    QByteArray digits = printed.mid(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.replace(".", "");
    const int exponent = printed.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    const QChar separator = FormatSettings.DecimalSeparator.isNull() ? QChar(u'.') : FormatSettings.DecimalSeparator;
    QString out = negative ? QStringLiteral("-") : QString();
    if (exponent >= precision || exponent < -5) {
        out += QLatin1Char(digits.at(0));
        if (digits.size() > 1)
            out += separator + QString::fromLatin1(digits.mid(1));
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        out += QLatin1Char('0') + QString(separator) + QString(-exponent - 1, u'0') + QString::fromLatin1(digits);
    } else {
        const QByteArray whole = digits.left(exponent + 1).leftJustified(exponent + 1, '0');
        out += QString::fromLatin1(whole);
        if (digits.size() > exponent + 1)
            out += separator + QString::fromLatin1(digits.mid(exponent + 1));
    }
    return out;
}

qint32 StrToInt(const QString &text)
{
    // Decimal digits with an optional sign; leading zeros allowed.
    qsizetype pos = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+'))) {
        negative = text.at(0) == QLatin1Char('-');
        ++pos;
    }
    qint64 value = 0;
    const qint64 limit = negative ? qint64(std::numeric_limits<qint32>::max()) + 1
                                  : std::numeric_limits<qint32>::max();
    bool any = false;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text.at(pos).unicode();
        if (c < '0' || c > '9' || (value = value * 10 + (c - '0')) > limit) {
            any = false;
            break;
        }
        any = true;
    }
    if (!any)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return qint32(negative ? -value : value);
}
