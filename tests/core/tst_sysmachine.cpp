// Machine identity and the program version read from the program file.
#include "platform/os/MachineInfo.h"
#include "platform/os/ProgramFile.h"
#include "platform/os/VersionRecord.h"
#include "ReportRecorder.h"
#include "SysMachine.h"

#include <QtTest>

#include <QProcess>
#include <QStandardPaths>

#include <net/if.h>
#include <pwd.h>
#include <unistd.h>

// Tests the program version found in a program file, the adapter list and MAC addresses read from
// a sysfs tree, the IP lookup, the volume serial and the computer and user names.
class TestSysMachine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Files go into m_dir, which lives as long as the test object, so files written in a _data
    // function are still there when its test runs.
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
        // Points GetPrgVersion at the given file and back at the running program afterwards; the
        // recorder gathers the message boxes shown meanwhile.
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
        // XOR with 0x5A changes the last byte of the first copy, so its check fails and the reader
        // must go on to the intact copy.
        damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x5A);
        // Layout: 1000 filler bytes, the damaged record, 37 NUL bytes, the intact record, then 500
        // 'x'.
        const QByteArray bytes = QByteArray(1000, '\x7F') + damaged + QByteArray(37, '\0')
                                 + VersionRecordBytes(v) + QByteArray(500, 'x');
        QStringList boxes;
        // The file name carries the data tag, so no row overwrites another's file.
        QCOMPARE(VersionOf(WriteProgram(QStringLiteral("prog-%1").arg(QTest::currentDataTag()), bytes), boxes), text);
        // A successful read shows no box.
        QCOMPARE(boxes, QStringList());
    }

    void builtIntoThisProgram()
    {
        // The test program links the foundation, so it carries the record of this build.
        QStringList boxes;
        // The expected text from the build's version macros, minor and release padded to two
        // digits as GetPrgVersion does.
        const QString expected = QStringLiteral("%1.%2.%3")
                                     .arg(EXPECTED_MAJOR)
                                     .arg(EXPECTED_MINOR, 2, 10, QLatin1Char('0'))
                                     .arg(EXPECTED_RELEASE, 2, 10, QLatin1Char('0'));
        QCOMPARE(VersionOf(QCoreApplication::applicationFilePath(), boxes), expected);
        QCOMPARE(boxes, QStringList());
        TFileVersion v;
        QVERIFY(ReadFileVersion(QCoreApplication::applicationFilePath(), v));
        // The build number is missing from the text, so it is checked through ReadFileVersion
        // against the built-in record.
        QCOMPARE(v.Build, BuiltInVersion().Build);
    }

    void failurePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no record") << WriteProgram("plain", QByteArray(4096, 'a'));
        // chopped(1) plus "?" replaces the record's last byte; the next row drops its last two
        // bytes instead.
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
        // Every failure gives "0.0.0" and exactly one box with this text.
        QCOMPARE(VersionOf(path, boxes), QString("0.0.0"));
        QCOMPARE(boxes, QStringList{QStringLiteral("Get Program Version FAILED")});
    }

    // The adapters on a prepared sysfs tree. Each interface: name, index,
    // type, flags, address and whether a device backs it.
    void adapterOrder_data()
    {
        // Each interface spec holds six fields split on blanks: name, ifindex, type, hex flags,
        // address or "-", and "device" or "-"; the expected values are the adapter list,
        // GetMACAddress and GetAdapterMAC(1).
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("second");
        // lo is left out for its loopback flag; eth0 comes first as the only interface backed by a
        // device, then ifb0 and ifb1 by index; addresses come out in upper case with '-'.
        QTest::newRow("pseudo interface first in kernel order")
            << QStringList{"lo 1 772 0x9 00:00:00:00:00:00 -", "ifb0 2 1 0x82 62:ec:81:7c:6a:03 -",
                           "ifb1 3 1 0x82 3a:00:00:00:00:01 -", "eth0 4 1 0x1003 02:fc:00:0a:ab:01 device"}
            << QStringList{"eth0", "ifb0", "ifb1"} << "02-FC-00-0A-AB-01" << "62-EC-81-7C-6A-03";
        // Kernel order is the interface index, not the order of the names.
        QTest::newRow("devices by index")
            << QStringList{"wlan0 2 1 0x1003 00:0a:ab:cd:ef:01 device", "eth1 5 1 0x1003 00:0a:ab:cd:ef:02 device",
                           "br0 3 1 0x1003 00:0a:ab:cd:ef:03 -"}
            << QStringList{"wlan0", "eth1", "br0"} << "00-0A-AB-CD-EF-01" << "00-0A-AB-CD-EF-02";
        // tun0 has no address file, so the second adapter gives "Mac NOT Found".
        QTest::newRow("no device: the first other interface")
            << QStringList{"tun0 3 65534 0x10d1 - -", "ifb0 2 1 0x82 62:ec:81:7c:6a:03 -", "lo 1 772 0x9 00:00:00:00:00:00 -"}
            << QStringList{"ifb0", "tun0"} << "62-EC-81-7C-6A-03" << "Mac NOT Found";
        // Loopback by its flag, whatever its type says.
        QTest::newRow("loopback flag")
            << QStringList{"lo0 1 1 0x9 00:00:00:00:00:00 -", "eth0 2 1 0x1003 00:0a:ab:cd:ef:01 device"}
            << QStringList{"eth0"} << "00-0A-AB-CD-EF-01" << "Mac NOT Found";
        // The first adapter has no 6-byte address: no other adapter is tried.
        QTest::newRow("first adapter without a MAC address")
            << QStringList{"ib0 2 32 0x1003 80:00:00:00:fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01 device",
                           "eth0 3 1 0x1003 00:0a:ab:cd:ef:01 device"}
            << QStringList{"ib0", "eth0"} << "Mac NOT Found" << "00-0A-AB-CD-EF-01";
        // With no adapter at all GetMACAddress answers "MACAddress Not Found", a different text
        // from GetAdapterMAC's.
        QTest::newRow("loopback only") << QStringList{"lo 1 772 0x9 00:00:00:00:00:00 -"} << QStringList{}
                                       << "MACAddress Not Found" << "Mac NOT Found";
        QTest::newRow("no interfaces") << QStringList{} << QStringList{} << "MACAddress Not Found" << "Mac NOT Found";
    }
    void adapterOrder()
    {
        QFETCH(QStringList, interfaces);
        QFETCH(QStringList, adapters);
        QFETCH(QString, mac);
        QFETCH(QString, second);
        QTemporaryDir root;
        const QString net = root.path() + QStringLiteral("/class/net/");
        QVERIFY(QDir().mkpath(net));
        for (const QString &spec : interfaces) {
            const QStringList f = spec.split(QLatin1Char(' '));
            const QString dir = net + f[0];
            QVERIFY(QDir().mkpath(dir));
            // Writes one attribute file with a trailing newline, as sysfs shows them.
            const auto put = [&](const char *attribute, const QString &value) {
                QFile a(dir + QLatin1Char('/') + QLatin1String(attribute));
                QVERIFY(a.open(QIODevice::WriteOnly));
                a.write(value.toLatin1() + '\n');
            };
            put("ifindex", f[1]);
            put("type", f[2]);
            put("flags", f[3]);
            // "-" means the interface gets no address file at all.
            if (f[4] != QLatin1String("-"))
                put("address", f[4]);
            if (f[5] == QLatin1String("device"))
                QVERIFY(QDir().mkpath(dir + QStringLiteral("/device")));
        }
        // The lookups run against the fake tree and the root is reset before any compare, so a
        // failing compare cannot leave the tree in place for later tests.
        SetSysfsRoot(root.path());
        const QStringList got = NetworkAdapters();
        const QString first = GetMACAddress();
        const QString other = GetAdapterMAC(1);
        // An index equal to the adapter count is one past the last adapter.
        const QString beyond = GetAdapterMAC(quint8(adapters.size()));
        SetSysfsRoot(QString());
        QCOMPARE(got, adapters);
        QCOMPARE(first, mac);
        QCOMPARE(other, second);
        QCOMPARE(beyond, QString("Mac NOT Found"));
    }

    // The same rules on this machine's own interfaces.
    void adaptersOfThisMachine()
    {
        QStringList kernel;   // every interface, in index order
        struct if_nameindex *list = ::if_nameindex();
        QVERIFY(list);
        // The list from if_nameindex ends with an entry of index 0.
        for (struct if_nameindex *i = list; i->if_index != 0 && i->if_name; ++i)
            kernel << QString::fromLocal8Bit(i->if_name);
        ::if_freenameindex(list);

        QStringList devices, others;
        for (const QString &name : kernel) {
            QFile flags("/sys/class/net/" + name + "/flags");
            QVERIFY(flags.open(QIODevice::ReadOnly));
            // Flags are hex text; an interface with IFF_LOOPBACK set is left out, as in the
            // loopback-flag row.
            if (flags.readAll().trimmed().toUInt(nullptr, 16) & IFF_LOOPBACK)
                continue;
            (QFileInfo::exists("/sys/class/net/" + name + "/device") ? devices : others) << name;
        }
        const QStringList adapters = NetworkAdapters();
        QCOMPARE(adapters, devices + others);

        const QString first = GetMACAddress();
        if (adapters.isEmpty()) {
            QCOMPARE(first, QString("MACAddress Not Found"));
        } else {
            QFile sys("/sys/class/net/" + adapters.first() + "/address");
            QVERIFY(sys.open(QIODevice::ReadOnly));
            const QString expected = QString::fromLatin1(sys.readAll().trimmed()).toUpper().replace(':', '-');
            // The first adapter may lack a 6-byte address, as in the ib0 row, so either its sysfs
            // address in upper case with '-' or "Mac NOT Found" is accepted.
            QVERIFY(first == expected || first == QLatin1String("Mac NOT Found"));
            QVERIFY(first == QLatin1String("Mac NOT Found")
                    || QRegularExpression("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$").match(first).hasMatch());
        }
        // Index 255, the largest quint8, is taken to lie past this machine's adapters.
        QCOMPARE(GetAdapterMAC(255), QString("Mac NOT Found"));
    }

    // GetIPAddress answers with the last address of the lookup's answer, in
    // the answer's order.
    void ipAddressIsTheLastOfTheAnswer_data()
    {
        // The row "none" makes the resolver report that the name does not resolve, unlike an empty
        // list.
        QTest::addColumn<QStringList>("answer");   // "none": the name does not resolve
        QTest::addColumn<QString>("ip");
        QTest::newRow("two") << QStringList{"10.0.0.5", "192.168.1.7"} << "192.168.1.7";
        QTest::newRow("not sorted") << QStringList{"172.16.0.9", "127.0.0.1"} << "127.0.0.1";
        QTest::newRow("one") << QStringList{"10.0.0.5"} << "10.0.0.5";
        QTest::newRow("bytes") << QStringList{"0.10.171.255"} << "0.10.171.255";
        QTest::newRow("empty list") << QStringList{} << "";
        QTest::newRow("no record") << QStringList{"none"} << "";
    }
    void ipAddressIsTheLastOfTheAnswer()
    {
        QFETCH(QStringList, answer);
        QFETCH(QString, ip);
        QString asked;
        // Replaces the system lookup: records the name asked for and turns each dotted text into
        // four bytes.
        SetHostResolver([&](const QString &host) -> std::optional<QList<std::array<quint8, 4>>> {
            asked = host;
            if (answer == QStringList{"none"})
                return std::nullopt;
            QList<std::array<quint8, 4>> list;
            for (const QString &a : answer) {
                const QStringList b = a.split('.');
                // Each part goes through toUInt and then quint8; the "bytes" row covers 0 and 255.
                list.append({quint8(b[0].toUInt()), quint8(b[1].toUInt()), quint8(b[2].toUInt()), quint8(b[3].toUInt())});
            }
            return list;
        });
        const QString got = GetIPAddress();
        // The resolver is reset before the compares, so a failing compare leaves the system lookup
        // in place.
        SetHostResolver(nullptr);
        QCOMPARE(got, ip);
        // The name looked up must be the machine's own host name.
        QCOMPARE(asked, HostName());
    }

    // The system's host lookup keeps the hosts file's order. The probe runs
    // with a hosts file and a host name of its own (a mount and a UTS
    // namespace); where namespaces are not allowed the test is skipped.
    void ipAddressInHostsFileOrder_data()
    {
        QTest::addColumn<QByteArray>("hosts");
        QTest::addColumn<QString>("ip");
        QTest::newRow("private, then loopback") << QByteArray("172.16.0.9 hxprobe\n127.0.0.1 hxprobe\n") << "127.0.0.1";
        QTest::newRow("loopback, then private") << QByteArray("127.0.0.1 hxprobe\n172.16.0.9 hxprobe\n") << "172.16.0.9";
        QTest::newRow("three lines") << QByteArray("10.1.1.1 hxprobe\n192.168.5.5 other\n10.0.0.2 hxprobe alias\n")
                                     << "10.0.0.2";
    }
    void ipAddressInHostsFileOrder()
    {
        QFETCH(QByteArray, hosts);
        QFETCH(QString, ip);
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare is not installed");
        const QString fixture = m_dir.filePath(QStringLiteral("hosts-%1").arg(QTest::currentDataTag()));
        {
            QFile f(fixture);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(hosts);
        }
        // -m gives a mount namespace and -u a UTS namespace for the host name; -r maps a non-root
        // user to root inside them.
        QStringList ns{QStringLiteral("-mu")};
        if (::geteuid() != 0)
            ns.prepend(QStringLiteral("-r"));
        QProcess probe;
        // A trial run with the same namespaces: if binding over /etc/hosts or setting the host
        // name fails here, the test is skipped with that error.
        probe.start(unshare, ns + QStringList{"sh", "-c", "mount --bind /etc/hosts /etc/hosts && hostname hxprobe"});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP(qPrintable("namespaces are not allowed here: " + QString::fromLocal8Bit(probe.readAllStandardError())));

        // $1 is the fixture and $2 the probe; exec makes the probe's output and exit code those of
        // the process.
        const QString script = QStringLiteral("mount --bind \"$1\" /etc/hosts && hostname hxprobe && exec \"$2\"");
        QProcess p;
        // The "sh" after the script becomes $0, so the fixture and the probe arrive as $1 and $2.
        p.start(unshare, ns + QStringList{"sh", "-c", script, "sh", fixture, QStringLiteral(IDENTITY_PROBE)});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
        // The probe prints the address GetIPAddress returns for the host name hxprobe.
        QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()).trimmed(), ip);
    }

    void volumeSerial_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("pattern");
        // An existing drive-C folder gives eight upper-case hex digits; a missing one gives an
        // empty text.
        QTest::newRow("drive-C folder") << true << "^[0-9A-F]{8}$";
        QTest::newRow("missing drive-C folder") << false << "^$";
    }
    void volumeSerial()
    {
        QFETCH(bool, exists);
        QFETCH(QString, pattern);
        QTemporaryDir driveC;
        // The missing row uses a folder below the temporary one that is never created.
        SetDriveCRoot(exists ? driveC.path() : driveC.path() + "/missing");
        const QString serial = GetVolumeSerial();
        SetDriveCRoot(QString());
        QVERIFY2(QRegularExpression(pattern).match(serial).hasMatch(), qPrintable(serial));
    }

    void computerAndUserName()
    {
        // The buffer is zeroed and one byte less is passed, so the name ends in a NUL even if it
        // is cut.
        char host[256] = {};
        QCOMPARE(::gethostname(host, sizeof(host) - 1), 0);
        // GetPCName is the host name cut to 20 characters.
        QCOMPARE(GetPCName(), QString::fromLocal8Bit(host).left(20));
        QVERIFY(GetPCName().size() <= 20);
        // The user name belongs to the effective user id.
        QCOMPARE(GetWinUserName(), QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    }

    // The system's host lookup on this machine: the last address of the
    // host name's answer, and an address that names itself.
    void ipAddressOfThisHost()
    {
        const QString ip = GetIPAddress();
        // Empty is allowed where the host name has no IPv4 address.
        QVERIFY2(ip.isEmpty() || QRegularExpression("^\\d{1,3}(\\.\\d{1,3}){3}$").match(ip).hasMatch(), qPrintable(ip));
        const auto all = HostIPv4Addresses(HostName());
        // GetIPAddress must match the last of HostIPv4Addresses for the host name, or be empty
        // when that lookup fails or finds none.
        QCOMPARE(ip, all && !all->isEmpty() ? all->last() : QString());
        // A numeric address resolves to itself alone.
        const auto local = HostIPv4Addresses(QStringLiteral("127.0.0.1"));
        QVERIFY(local.has_value());
        QCOMPARE(*local, QStringList{"127.0.0.1"});
    }
};

QTEST_GUILESS_MAIN(TestSysMachine)
#include "tst_sysmachine.moc"
