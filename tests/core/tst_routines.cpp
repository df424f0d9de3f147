// Format settings conversions and the small date, time, text and number routines.
#include "SysFuncGlobal.h"

#include <QtTest>

// Each test starts from the start-up format and puts back the FormatSettings it found.
class TestRoutines : public QObject {
    Q_OBJECT

    TFormatSettings m_saved;

    // The format the start sets up: "/" in ShortDateFormat stands for DateSeparator, "mm" is the
    // month and "nn" the minutes.
    static void UseStartUpFormat(QChar decimal = QLatin1Char('.'))
    {
        FormatSettings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
        FormatSettings.DateSeparator = QLatin1Char('/');
        FormatSettings.LongTimeFormat = QStringLiteral("hh:nn:ss");
        FormatSettings.TimeSeparator = QLatin1Char(':');
        FormatSettings.DecimalSeparator = decimal;
    }

private slots:
    // The settings are saved before they are overwritten, so m_saved holds the program's own
    // values.
    void init() { m_saved = FormatSettings; UseStartUpFormat(); }
    void cleanup() { FormatSettings = m_saved; }

    void startValuesComeFromRegionalSettings()
    {
        const QString point = QLocale::system().decimalPoint();
        // A decimal point of more than one character falls back to '.'.
        QCOMPARE(m_saved.DecimalSeparator, point.size() == 1 ? point.at(0) : QLatin1Char('.'));
        QVERIFY(!m_saved.ShortDateFormat.isEmpty());
        QVERIFY(!m_saved.DateSeparator.isNull());
        // The short date format written and read back gives the same date.
        FormatSettings = m_saved;
        // Only formats without month names (mmm, mmmm) are read back.
        if (!m_saved.ShortDateFormat.contains(QLatin1String("mmm"), Qt::CaseInsensitive)) {
            const QDate d(2024, 11, 23);
            // 23 November 2024 keeps its day, month and year apart from each other, so a swapped
            // field would show.
            QCOMPARE(StrToDate(DateToStr(d)), d);
        }
    }

    void dateToStrFollowsFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // Each unquoted "/" of the format prints as the separator.
        QTest::newRow("ymd /") << "yyyy/mm/dd" << QChar('/') << QDate(2025, 2, 6) << "2025/02/06";
        QTest::newRow("dmy .") << "dd/mm/yyyy" << QChar('.') << QDate(2025, 2, 6) << "06.02.2025";
        // m and d print without leading zeros, yy as the last two digits of the year.
        QTest::newRow("mdy short") << "m/d/yy" << QChar('/') << QDate(2009, 12, 6) << "12/6/09";
        // The quoted "/" is kept as written; only the unquoted one becomes "-".
        QTest::newRow("quoted literal") << "yyyy'/'mm/dd" << QChar('-') << QDate(2025, 2, 6) << "2025/02-06";
        // Four year digits, so that the text reads back as the same year.
        QTest::newRow("year below 1000") << "yyyy/mm/dd" << QChar('/') << QDate(5, 1, 2) << "0005/01/02";
    }
    void dateToStrFollowsFormat()
    {
        QFETCH(QString, format);
        QFETCH(QChar, separator);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        FormatSettings.ShortDateFormat = format;
        FormatSettings.DateSeparator = separator;
        QCOMPARE(DateToStr(date), text);
    }

    // Every 11th day of the years 1 to 2999 (each day of the month, each
    // month and leap days among them), written with the format's fields, and
    // read back where the format holds four year digits.
    void dateToStrAcrossYears_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QChar>("separator");
        // Lower-case m and d print their numbers as they are, with no zero in front.
        QTest::addColumn<QString>("layout");   // Y four-digit year, y two-digit, M D two digits, m d as they are
        QTest::newRow("start-up yyyy/mm/dd") << "yyyy/mm/dd" << QChar('/') << "Y/M/D";
        QTest::newRow("C locale mm/dd/yyyy") << "mm/dd/yyyy" << QChar('/') << "M/D/Y";
        QTest::newRow("dd.mm.yyyy") << "dd/mm/yyyy" << QChar('.') << "D.M.Y";
        QTest::newRow("d-m-yy") << "d/m/yy" << QChar('-') << "d-m-y";
    }
    void dateToStrAcrossYears()
    {
        QFETCH(QString, format);
        QFETCH(QChar, separator);
        QFETCH(QString, layout);
        FormatSettings.ShortDateFormat = format;
        FormatSettings.DateSeparator = separator;
        // Only a four-digit year can be read back; with yy the century is lost.
        const bool readsBack = layout.contains(QLatin1Char('Y'));
        int leapDays = 0;
        // From 0001-01-01 to 2999-12-31 in steps of 11 days, about 99 600 dates.
        for (QDate d(1, 1, 1); d <= QDate(2999, 12, 31); d = d.addDays(11)) {
            if (d.month() == 2 && d.day() == 29)
                ++leapDays;
            QString expected;
            for (const QChar c : layout) {
                switch (c.unicode()) {
                case 'Y': expected += QString::asprintf("%04d", d.year()); break;
                case 'y': expected += QString::asprintf("%02d", d.year() % 100); break;
                case 'M': expected += QString::asprintf("%02d", d.month()); break;
                case 'D': expected += QString::asprintf("%02d", d.day()); break;
                case 'm': expected += QString::number(d.month()); break;
                case 'd': expected += QString::number(d.day()); break;
                default: expected += c;
                }
            }
            const QString text = DateToStr(d);
            // QCOMPARE runs only on a mismatch, so the first wrong date fails the test with its
            // text shown.
            if (text != expected)
                QCOMPARE(text, expected);
            // StrToDate is called twice only when the first call is wrong.
            if (readsBack && StrToDate(text) != d)
                QCOMPARE(StrToDate(text), d);
        }
        // There are 727 leap years from 1 to 2999 under QDate's calendar, and about one February
        // 29 in 11 falls on the step, roughly 66, so more than 50 shows leap days were reached.
        QVERIFY(leapDays > 50);
    }

    void dateTimeToStr_data()
    {
        // Taken from the system locale so the rows hold in any language.
        const QString am = QLocale::system().amText();
        const QString pm = QLocale::system().pmText();
        const QDate day(2025, 2, 16);
        QTest::addColumn<QString>("timeFormat");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("text");
        QTest::newRow("24-hour") << "hh:nn:ss" << QDateTime(day, QTime(10, 11, 12, 900)) << "2025/02/16 10:11:12";
        // Exactly midnight prints the date with no time.
        QTest::newRow("midnight: the date alone") << "hh:nn:ss" << QDateTime(day, QTime(0, 0)) << "2025/02/16";
        // One millisecond later the whole time appears.
        QTest::newRow("one millisecond past midnight") << "hh:nn:ss.zzz" << QDateTime(day, QTime(0, 0, 0, 1))
                                                       << "2025/02/16 00:00:00.001";
        // A single z prints the milliseconds with no zero padding: 900.
        QTest::newRow("milliseconds as a whole number") << "h:n:s.z" << QDateTime(day, QTime(7, 5, 3, 900))
                                                        << "2025/02/16 7:5:3.900";
        // 13:05 in the 12-hour form is 1:05 with the afternoon marker.
        QTest::newRow("12-hour afternoon") << "h:nn:ss ampm" << QDateTime(day, QTime(13, 5, 0))
                                           << "2025/02/16 1:05:00 " + pm;
        // 00:30 shows as hour 12 with the morning marker.
        QTest::newRow("12-hour after midnight") << "h:nn:ss ampm" << QDateTime(day, QTime(0, 30, 0))
                                                << "2025/02/16 12:30:00 " + am;
        // Noon counts as afternoon.
        QTest::newRow("12-hour noon") << "hh:nn AMPM" << QDateTime(day, QTime(12, 0, 1)) << "2025/02/16 12:00 " + pm;
        QTest::newRow("am/pm form") << "hh:nn am/pm" << QDateTime(day, QTime(23, 59)) << "2025/02/16 11:59 " + pm;
        // m right after an hour field prints minutes, not the month: 9:07 gives "9:7".
        QTest::newRow("m after an hour is the minute") << "h:m" << QDateTime(day, QTime(9, 7)) << "2025/02/16 9:7";
        // Text in single or double quotes prints without the quotes, and x, not a format code, is
        // copied as it is.
        QTest::newRow("quoted text and other letters") << "hh'h'nn \"at\" x" << QDateTime(day, QTime(9, 7))
                                                       << "2025/02/16 09h07 at x";
        // 2025-02-16 was a Sunday, day 7 in QLocale's count; ddd and dddd give its short and long
        // names, mmm and mmmm those of February.
        QTest::newRow("day and month names")
            << "ddd dddd mmm mmmm" << QDateTime(day, QTime(9, 7))
            << "2025/02/16 " + QLocale::system().dayName(7, QLocale::ShortFormat) + ' '
                   + QLocale::system().dayName(7, QLocale::LongFormat) + ' '
                   + QLocale::system().monthName(2, QLocale::ShortFormat) + ' '
                   + QLocale::system().monthName(2, QLocale::LongFormat);
    }
    void dateTimeToStr()
    {
        QFETCH(QString, timeFormat);
        QFETCH(QDateTime, at);
        QFETCH(QString, text);
        FormatSettings.LongTimeFormat = timeFormat;
        QCOMPARE(DateTimeToStr(at), text);
    }

    void strToDate_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");   // invalid: raises EConvertError
        QTest::newRow("ymd") << "yyyy/mm/dd" << "2025/02/16" << QDate(2025, 2, 16);
        // Surrounding blanks and fields without leading zeros are read.
        QTest::newRow("single digits, blanks") << "yyyy/mm/dd" << " 2025/2/6 " << QDate(2025, 2, 6);
        QTest::newRow("dmy") << "dd/mm/yyyy" << "16/02/2025" << QDate(2025, 2, 16);
        // The fields are read in the format's order, m then d; the two-digit year 25 reads as
        // 2025.
        QTest::newRow("mdy two-digit year") << "m/d/yy" << "2/16/25" << QDate(2025, 2, 16);
        QTest::newRow("leap day") << "yyyy/mm/dd" << "2024/02/29" << QDate(2024, 2, 29);
        // 2025 is not a leap year, so February 29 is refused.
        QTest::newRow("no leap day") << "yyyy/mm/dd" << "2025/02/29" << QDate();
        QTest::newRow("month 13") << "yyyy/mm/dd" << "2025/13/01" << QDate();
        QTest::newRow("Not Found") << "yyyy/mm/dd" << "Not Found" << QDate();
        QTest::newRow("empty") << "yyyy/mm/dd" << "" << QDate();
        // A separator other than DateSeparator is refused.
        QTest::newRow("other separator") << "yyyy/mm/dd" << "2025-02-16" << QDate();
        QTest::newRow("trailing text") << "yyyy/mm/dd" << "2025/02/16 10:11" << QDate();
        // A five-digit year is refused.
        QTest::newRow("too many digits") << "yyyy/mm/dd" << "20250/02/16" << QDate();
    }
    void strToDate()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        FormatSettings.ShortDateFormat = format;
        if (date.isValid())
            QCOMPARE(StrToDate(text), date);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDate(text));
    }

    void strToDateTwoNumbersMeanThisYear()
    {
        // With yyyy/mm/dd set in init, "3/4" is March 4 of the current year.
        QCOMPARE(StrToDate(QStringLiteral("3/4")), QDate(QDate::currentDate().year(), 3, 4));
    }

    void strToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("signs") << "-15" << true << -15;
        QTest::newRow("plus") << "+15" << true << 15;
        // The whole int range is read; one past either end raises.
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("over max") << "2147483648" << false << 0;
        QTest::newRow("under min") << "-2147483649" << false << 0;
        QTest::newRow("huge") << "99999999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        // A leading blank is refused, unlike StrToDate's blanks.
        QTest::newRow("blank") << " 1" << false << 0;
        QTest::newRow("letters") << "1a" << false << 0;
        QTest::newRow("decimal") << "1.0" << false << 0;
    }
    void strToInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        if (ok)
            QCOMPARE(StrToInt(text), value);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt(text));
    }

    void strToFloat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "12" << QChar('.') << true << 12.0;
        QTest::newRow("point") << "12.50" << QChar('.') << true << 12.5;
        QTest::newRow("negative") << "-0.25" << QChar('.') << true << -0.25;
        // No digit is needed before the separator.
        QTest::newRow("leading sep") << ".5" << QChar('.') << true << 0.5;
        QTest::newRow("comma machine") << "12,5" << QChar(',') << true << 12.5;
        // Only the set separator counts as decimal.
        QTest::newRow("point on comma machine") << "12.5" << QChar(',') << false << 0.0;
        QTest::newRow("two seps") << "1.2.3" << QChar('.') << false << 0.0;
        QTest::newRow("inner minus") << "1-2" << QChar('.') << false << 0.0;
        QTest::newRow("minus alone") << "-" << QChar('.') << false << 0.0;
        QTest::newRow("sep alone") << "." << QChar('.') << false << 0.0;
        // Exponent notation is refused.
        QTest::newRow("exponent") << "1e5" << QChar('.') << false << 0.0;
        // 400 nines is about 1e400, above the largest double of about 1.8e308.
        QTest::newRow("overflow") << QString(400, QChar('9')) << QChar('.') << false << 0.0;
    }
    void strToFloat()
    {
        QFETCH(QString, text);
        QFETCH(QChar, decimal);
        QFETCH(bool, ok);
        QFETCH(double, value);
        FormatSettings.DecimalSeparator = decimal;
        if (ok)
            QCOMPARE(StrToFloat(text), value);
        else
            QVERIFY_THROWS_EXCEPTION(EConvertError, StrToFloat(text));
    }

    void strToNum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<int>("outcome");   // 0 value, 1 raises
        QTest::addColumn<double>("value");
        // Empty or blank text gives 0 instead of raising.
        QTest::newRow("empty") << "" << QChar('.') << 0 << 0.0;
        QTest::newRow("blanks") << "   " << QChar('.') << 0 << 0.0;
        QTest::newRow("minus seven") << "-7" << QChar('.') << 0 << -7.0;
        QTest::newRow("12.50") << "12.50" << QChar('.') << 0 << 12.5;
        // Some bad texts give 0 (a comma, a blank at either end, a letter, a plus sign), while the
        // rows marked 1 raise.
        QTest::newRow("comma gives 0") << "12,5" << QChar('.') << 0 << 0.0;
        QTest::newRow("comma gives 0 on comma machine") << "12,5" << QChar(',') << 0 << 0.0;
        QTest::newRow("leading blank gives 0") << " 12" << QChar('.') << 0 << 0.0;
        QTest::newRow("trailing blank gives 0") << "12 " << QChar('.') << 0 << 0.0;
        QTest::newRow("letter gives 0") << "12a" << QChar('.') << 0 << 0.0;
        QTest::newRow("plus gives 0") << "+1" << QChar('.') << 0 << 0.0;
        QTest::newRow("1-2 raises") << "1-2" << QChar('.') << 1 << 0.0;
        QTest::newRow("1.2.3 raises") << "1.2.3" << QChar('.') << 1 << 0.0;
        QTest::newRow("dot alone raises") << "." << QChar('.') << 1 << 0.0;
        QTest::newRow("point on comma machine raises") << "12.5" << QChar(',') << 1 << 0.0;
        // An integer needs no separator, so it is read on a comma machine too.
        QTest::newRow("integer on comma machine") << "125" << QChar(',') << 0 << 125.0;
    }
    void strToNum()
    {
        QFETCH(QString, text);
        QFETCH(QChar, decimal);
        QFETCH(int, outcome);
        QFETCH(double, value);
        FormatSettings.DecimalSeparator = decimal;
        if (outcome == 1)
            QVERIFY_THROWS_EXCEPTION(EConvertError, sfg_StrToNum(text));
        else
            QCOMPARE(sfg_StrToNum(text), value);
    }

    void dateTextRearranging_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("toYMD");
        QTest::addColumn<QString>("toDate");
        // sfg_DateToYMD joins the first four characters, the two at index 5 and the last two:
        // "2025/02/16" gives "2025"+"02"+"16". sfg_YMDToDate puts a "/" after the first four, then
        // the two at index 4, "/" and the last two, so "2025/02/16" gives
        // "2025"+"/"+"/0"+"/"+"16".
        QTest::newRow("date") << "2025/02/16" << "20250216" << "2025//0/16";
        QTest::newRow("ymd") << "20250216" << "20252116" << "2025/02/16";
        // Short text makes the middle part empty and the last two overlap the first four: "2025"
        // gives "2025"+""+"25".
        QTest::newRow("four") << "2025" << "202525" << "2025//25";
        QTest::newRow("one") << "7" << "77" << "7//7";
        QTest::newRow("empty") << "" << "" << "//";
    }
    void dateTextRearranging()
    {
        QFETCH(QString, input);
        QFETCH(QString, toYMD);
        QFETCH(QString, toDate);
        QCOMPARE(sfg_DateToYMD(input), toYMD);
        QCOMPARE(sfg_YMDToDate(input), toDate);
    }

    void roundTripYMD()
    {
        // The two are inverse only for a full yyyy/mm/dd text like this one.
        QCOMPARE(sfg_YMDToDate(sfg_DateToYMD(QStringLiteral("2025/02/16"))), QString("2025/02/16"));
    }

    void datePart_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("part");
        QTest::newRow("date and time") << "2025/02/16 10:11:12" << "2025/02/16";
        // The text runs up to the first blank, with tab, CR and LF dropped.
        QTest::newRow("no blank, controls dropped") << QString("2025/\t02/16\r\n") << "2025/02/16";
        // A leading blank ends the part at once, so the result is empty.
        QTest::newRow("leading blank") << " 2025/02/16" << "";
        QTest::newRow("empty") << "" << "";
    }
    void datePart()
    {
        QFETCH(QString, input);
        QFETCH(QString, part);
        QCOMPARE(sfg_DatePart(input), part);
    }

    void padding_data()
    {
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("fill");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("padded");
        QTest::newRow("left to width") << true << "5" << QChar('0') << 2 << "05";
        QTest::newRow("left, longer than width") << true << "123" << QChar('0') << 2 << "123";
        // A width at or below the length, zero or negative leaves the text as it is.
        QTest::newRow("left, width 0") << true << "x" << QChar('0') << 0 << "x";
        QTest::newRow("left, negative width") << true << "x" << QChar('0') << -5 << "x";
        QTest::newRow("left, empty text") << true << "" << QChar('*') << 3 << "***";
        QTest::newRow("right to width") << false << "ab" << QChar(' ') << 5 << "ab   ";
        QTest::newRow("right, longer than width") << false << "abcdef" << QChar(' ') << 5 << "abcdef";
        // The lowest int width must not overflow the width difference.
        QTest::newRow("right, lowest width") << false << "ab" << QChar(' ') << std::numeric_limits<qint32>::min() << "ab";
    }
    void padding()
    {
        QFETCH(bool, left);
        QFETCH(QString, text);
        QFETCH(QChar, fill);
        QFETCH(int, width);
        QFETCH(QString, padded);
        QCOMPARE(left ? sfg_PadLeft(text, fill, width) : sfg_PadRight(text, fill, width), padded);
    }

    void timeText()
    {
        // Taken twice around the clock read so that a second turning over
        // between them cannot make the test fail.
        const QTime before = QTime::currentTime();
        const QString text = sfg_GetTimeStr();
        const QTime after = QTime::currentTime();
        // Two digits per field, so the clock is printed in 24-hour form.
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch(), qPrintable(text));
        // Matching either reading covers a second that turned over during the call.
        QVERIFY(text == before.toString("HH:mm:ss") || text == after.toString("HH:mm:ss"));
    }
};

QTEST_GUILESS_MAIN(TestRoutines)
#include "tst_routines.moc"
