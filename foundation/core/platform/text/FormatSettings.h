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
qint32 StrToInt(const QString &text);
