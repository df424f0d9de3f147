#pragma once
// The process's format settings, which govern conversions between texts and
// dates or numbers. Start-up sets the date separator and the short date
// format; the decimal separator comes from the machine's regional settings.
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

struct TFormatSettings {
    QString ShortDateFormat;   // in the platform's pattern letters, e.g. "yyyy/mm/dd"
    QChar DateSeparator;       // the character that "/" in ShortDateFormat stands for
    QString LongTimeFormat;    // e.g. "hh:nn:ss"
    QChar TimeSeparator;
    QChar DecimalSeparator;
};

extern TFormatSettings FormatSettings;

// Conversions under FormatSettings. Texts that do not convert raise EConvertError.
QDate StrToDate(const QString &text);
QString DateToStr(const QDate &date);
QString DateTimeToStr(const QDateTime &dateTime);
double StrToFloat(const QString &text);
// The platform's general number format (ffGeneral) with `precision`
// significant digits (15 for a double, 7 for a single): the value rounded to
// that many digits, trailing zeros dropped, the decimal separator only before
// a fraction. Fixed notation when the rounded value has at most `precision`
// digits before the point and is at least 0.00001 in size; otherwise
// scientific: one digit, the fraction, "E", "-" for a negative exponent and
// the exponent's digits without leading zeros ("1.5E300", "1E-10",
// "1.23456789012346E17"). Zero is "0"; NaN "NAN"; infinities "INF", "-INF".
QString FloatToStr(double value, int precision = 15);
qint32 StrToInt(const QString &text);
