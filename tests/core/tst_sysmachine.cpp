// Machine identity and the program version read from the program file.
#include "platform/os/MachineInfo.h"
#include "platform/os/ProgramFile.h"
#include "platform/os/VersionRecord.h"
#include "ReportRecorder.h"
#include "SysMachine.h"

#include <QtTest>

#include <pwd.h>
#include <unistd.h>

class TestSysMachine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString WriteProgram(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // GetPrgVersion for a program file, with the texts of the boxes it showed.
    QString VersionOf(const QString &path, QStringList &boxes)
    {
        SetProgramFilePath(path);
        ReportRecorder recorder;
        const QString v = GetPrgVersion();
        SetProgramFilePath(QString());
        boxes = ReportRecorder::Boxes();
        return v;
    }

private slots:
    void versionTexts_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("release");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("14.8.41.0") << 14 << 8 << 41 << 0 << "14.08.41";
        QTest::newRow("1.2.3.4") << 1 << 2 << 3 << 4 << "1.02.03";
        QTest::newRow("2.100.7.0") << 2 << 100 << 7 << 0 << "2.100.07";
        QTest::newRow("0.0.0.0") << 0 << 0 << 0 << 0 << "0.00.00";
        QTest::newRow("65535.65535.65535.65535") << 65535 << 65535 << 65535 << 65535 << "65535.65535.65535";
    }
    void versionTexts()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, release);
        QFETCH(int, build);
        QFETCH(QString, text);
        const TFileVersion v{quint16(major), quint16(minor), quint16(release), quint16(build)};
        // The record amid other bytes, as in a program file; a tag with a
        // wrong check before it is passed over.
        QByteArray damaged = VersionRecordBytes(v);
        damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x5A);
        const QByteArray bytes = QByteArray(1000, '\x7F') + damaged + QByteArray(37, '\0')
                                 + VersionRecordBytes(v) + QByteArray(500, 'x');
        QStringList boxes;
        QCOMPARE(VersionOf(WriteProgram(QStringLiteral("prog-%1").arg(QTest::currentDataTag()), bytes), boxes), text);
        QCOMPARE(boxes, QStringList());
    }

    void builtIntoThisProgram()
    {
        // The test program links the foundation, so it carries the record of this build.
        QStringList boxes;
        const QString expected = QStringLiteral("%1.%2.%3")
                                     .arg(EXPECTED_MAJOR)
                                     .arg(EXPECTED_MINOR, 2, 10, QLatin1Char('0'))
                                     .arg(EXPECTED_RELEASE, 2, 10, QLatin1Char('0'));
        QCOMPARE(VersionOf(QCoreApplication::applicationFilePath(), boxes), expected);
        QCOMPARE(boxes, QStringList());
        TFileVersion v;
        QVERIFY(ReadFileVersion(QCoreApplication::applicationFilePath(), v));
        QCOMPARE(v.Build, BuiltInVersion().Build);
    }

    void failurePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no record") << WriteProgram("plain", QByteArray(4096, 'a'));
        QTest::newRow("damaged record") << WriteProgram("damaged", VersionRecordBytes({1, 2, 3, 4}).chopped(1) + "?");
        QTest::newRow("cut record") << WriteProgram("cut", VersionRecordBytes({1, 2, 3, 4}).chopped(2));
        QTest::newRow("empty file") << WriteProgram("empty", QByteArray());
        QTest::newRow("missing file") << m_dir.path() + "/missing";
        QTest::newRow("a folder") << m_dir.path();
    }
    void failurePath()
    {
        QFETCH(QString, path);
        QStringList boxes;
        QCOMPARE(VersionOf(path, boxes), QString("0.0.0"));
        QCOMPARE(boxes, QStringList{QStringLiteral("Get Program Version FAILED")});
    }

    void identityTexts()
    {
        const QRegularExpression mac("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$");
        const QStringList adapters = NetworkAdapters();
        QVERIFY(!adapters.contains(QStringLiteral("lo")));
        const QString first = GetMACAddress();
        if (adapters.isEmpty()) {
            QCOMPARE(first, QString("MACAddress Not Found"));
        } else {
            QCOMPARE(first, GetAdapterMAC(0));
            QFile sys("/sys/class/net/" + adapters.first() + "/address");
            if (first != QLatin1String("Mac NOT Found") && sys.open(QIODevice::ReadOnly))
                QCOMPARE(first, QString::fromLatin1(sys.readAll().trimmed()).toUpper().replace(':', '-'));
            QVERIFY(first == QLatin1String("Mac NOT Found") || mac.match(first).hasMatch());
        }
        QCOMPARE(GetAdapterMAC(quint8(adapters.size())), QString("Mac NOT Found"));
        QCOMPARE(GetAdapterMAC(255), QString("Mac NOT Found"));

        QTemporaryDir driveC;
        SetDriveCRoot(driveC.path());
        QVERIFY(QRegularExpression("^[0-9A-F]{8}$").match(GetVolumeSerial()).hasMatch());
        SetDriveCRoot(driveC.path() + "/missing");
        QCOMPARE(GetVolumeSerial(), QString());
        SetDriveCRoot(QString());

        char host[256] = {};
        QCOMPARE(::gethostname(host, sizeof(host) - 1), 0);
        QCOMPARE(GetPCName(), QString::fromLocal8Bit(host).left(20));
        QVERIFY(GetPCName().size() <= 20);

        QCOMPARE(GetWinUserName(), QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));

        const QString ip = GetIPAddress();
        QVERIFY2(ip.isEmpty() || QRegularExpression("^\\d{1,3}(\\.\\d{1,3}){3}$").match(ip).hasMatch(), qPrintable(ip));
        const auto all = HostIPv4Addresses(HostName());
        QCOMPARE(ip, all && !all->isEmpty() ? all->last() : QString());
        const auto local = HostIPv4Addresses(QStringLiteral("127.0.0.1"));
        QVERIFY(local.has_value());
        QCOMPARE(*local, QStringList{"127.0.0.1"});
    }
};

QTEST_GUILESS_MAIN(TestSysMachine)
#include "tst_sysmachine.moc"
