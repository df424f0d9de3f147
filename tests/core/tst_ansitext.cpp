// The machine's ANSI code page (Windows-1252): bytes to text and back.
#include "platform/text/AnsiText.h"

#include <QtTest>

namespace {

// The characters of the bytes 0x80 to 0x9F; every other byte stands for the
// character of its own code.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool Unassigned(int byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

} // namespace

class TestAnsiText : public QObject {
    Q_OBJECT
private slots:
    void everyByte_data()
    {
        QTest::addColumn<int>("byte");
        for (int b = 0; b < 256; ++b)
            QTest::addRow("0x%02X", b) << b;
    }
    // Each byte decodes to its character, alone and within a text, and an
    // assigned one is written back as the same byte.
    void everyByte()
    {
        QFETCH(int, byte);
        const QChar expected = byte >= 0x80 && byte <= 0x9F ? QChar(kHighControls[byte - 0x80]) : QChar(byte);
        const QByteArray one(1, char(byte));
        QCOMPARE(FromAnsiBytes(one), QString(expected));
        QCOMPARE(FromAnsiBytes("a" + one + "b"), QStringLiteral("a") + expected + QStringLiteral("b"));
        QCOMPARE(ToAnsiBytes(QString(expected)), Unassigned(byte) ? QByteArray("?") : one);
    }

    void toAnsiBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ASCII with line ends") << "SELECT 1\r\nGO\r\n" << QByteArray("SELECT 1\r\nGO\r\n");
        QTest::newRow("Latin-1 and euro") << QString::fromUtf8("caf\u00E9 \u20AC \u00FF") << QByteArray("caf\xE9 \x80 \xFF");
        QTest::newRow("outside the code page") << QString::fromUtf8("a\u0100b\u4E2Dc") << QByteArray("a?b?c");
        QTest::newRow("outside the basic plane") << QString::fromUtf8("x\U0001F600y") << QByteArray("x?y");
        QTest::newRow("lone surrogate") << (QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y")) << QByteArray("x?y");
        QTest::newRow("NUL kept") << QString(QChar(0)) << QByteArray(1, '\0');
        QTest::newRow("longer than one buffer") << (QString(5000, QChar(0x00E9)) + QChar(0x0100))
                                                << (QByteArray(5000, '\xE9') + '?');
    }
    void toAnsiBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToAnsiBytes(text), bytes);
    }

    void decodeUtf8OrWindows1252_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC") << QString::fromUtf8("caf\u00E9 \u20AC");
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9 \x80\x81\x9F") << QString::fromUtf8("caf\u00E9 \u20AC\u0081\u0178");
        // Valid UTF-8 in one place and a lone high byte elsewhere: the whole text is Windows-1252.
        QTest::newRow("mixed") << QByteArray("\xC3\xA9\xE9") << QString::fromUtf8("\u00C3\u00A9\u00E9");
        QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBFok") << QStringLiteral("ok");
        // The mark is dropped also when the rest is Windows-1252.
        QTest::newRow("mark before Windows-1252") << QByteArray("\xEF\xBB\xBF\xE9") << QString::fromUtf8("\u00E9");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decodeUtf8OrWindows1252()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeUtf8OrWindows1252(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestAnsiText)
#include "tst_ansitext.moc"
