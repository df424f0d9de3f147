// The user's regional settings: the store's INI text, changed one item at a
// time, and the file that holds it, replaced only when an item changes.
#include "FilePermissionsBind.h"
#include "platform/os/FileAccess.h"
#include "platform/os/RegionalSettings.h"
#include "platform/text/IniFile.h"

#include <QtTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's inode: a replaced file has a new one.
ino_t Inode(const QString &path)
{
    // A failed stat gives 0, so a missing file reads as inode 0 and two missing files would
    // compare equal.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Gives an empty array when the file cannot be opened, so an unreadable file and an empty one look
// alike to the comparisons; refused() restores read permission before calling it for that reason.
QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opens and every byte is written; WriteOnly on a QFile truncates, so the
// bytes replace the old contents in the same file without making a new inode.
bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool StartUp()
{
    return SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE, QStringLiteral("/"))
           && SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SSHORTDATE, QStringLiteral("yyyy/MM/dd"))
           && SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_STIMEFORMAT, QStringLiteral("HH:mm:ss"));
}

} // namespace

// Each test gets a fresh temporary folder as XDG_CONFIG_HOME, so the store is only ever written
// inside it; cleanup puts the environment back and deletes the folder.
class TestRegional : public QObject {
    Q_OBJECT

    QTemporaryDir *m_config = nullptr;
    // The variables as they stood before the test, put back by cleanup.
    QByteArray m_savedConfigHome;
    QByteArray m_savedHome;
    // The store's path as RegionalSettingsFile gives it for the temporary folder; set in init and
    // used by every test that touches the store.
    QString m_file;

    // Removing a variable differs from setting it empty, and configFolder has rows for both ("HOME
    // unset" and "HOME empty").
    static void SetOrUnset(const char *name, const QByteArray &value, bool set)
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

private slots:
    // XDG_CONFIG_HOME must be set before RegionalSettingsFile is asked, otherwise m_file would
    // point into the real user's configuration.
    void init()
    {
        m_config = new QTemporaryDir;
        QVERIFY(m_config->isValid());
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        m_savedHome = qgetenv("HOME");
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
        m_file = RegionalSettingsFile();
        // Checks the store's place is <XDG_CONFIG_HOME>/velorin/regional.ini, so a wrong path
        // stops the test here before anything is written.
        QCOMPARE(m_file, m_config->path() + QStringLiteral("/velorin/regional.ini"));
    }
    // The environment is restored before the folder is deleted; deleting the QTemporaryDir removes
    // everything written inside it.
    void cleanup()
    {
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
        qputenv("HOME", m_savedHome);
        delete m_config;
        m_config = nullptr;
    }

    // WithIniValue changes one key and keeps every other line; what it
    // writes reads back as the value.
    void iniValueSet_data()
    {
        // text is the INI text given, value the new sDate, changed the text expected back.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("changed");
        // With no text at all, the section and the key are both made, with LF line ends.
        QTest::newRow("empty text") << "" << "/" << "[International]\nsDate=/\n";
        // The last line has no line end, so one is added before the new section.
        QTest::newRow("section added after a last line without its end")
            << "[Other]\nx=1" << "/" << "[Other]\nx=1\n[International]\nsDate=/\n";
        // Header and key match with any case and surrounding blanks; only that line is rewritten,
        // as sDate=/, and the comments around it stay.
        QTest::newRow("changed in place, other lines kept")
            << "; mine\n[International]\n  sdate = - \n; note\nsTimeFormat=HH:mm\n"
            << "/" << "; mine\n[International]\nsDate=/\n; note\nsTimeFormat=HH:mm\n";
        // "/" in quotes equals the value, so the text comes back byte for byte, with its blanks,
        // quotes and case.
        QTest::newRow("already the value, with blanks and quotes")
            << "[ international ]\nSDATE = \"/\"\n" << "/" << "[ international ]\nSDATE = \"/\"\n";
        // The new key goes straight after the section's last key, before the blank line and
        // comment; the sDate of the later section is another section's and is left alone.
        QTest::newRow("added after the section's last key")
            << "[International]\nsShortDate=yyyy/MM/dd\n\n; trailing\n[Next]\nsDate=-\n" << "/"
            << "[International]\nsShortDate=yyyy/MM/dd\nsDate=/\n\n; trailing\n[Next]\nsDate=-\n";
        // A line end is put between the header and the new key, but the new last line gets none,
        // as the header had none.
        QTest::newRow("added after a header alone at the end") << "[International]" << "/" << "[International]\nsDate=/";
        // Only the first key of the first matching section is changed; the repeats keep their
        // values.
        QTest::newRow("first of repeated sections and keys")
            << "[International]\nsDate=a\nsDate=b\n[International]\nsDate=c\n" << "/"
            << "[International]\nsDate=/\nsDate=b\n[International]\nsDate=c\n";
        // A key above the first header is in no section, so International still gets its own
        // sDate.
        QTest::newRow("a key before any section belongs to none")
            << "sDate=/\n[International]\n" << "/" << "sDate=/\n[International]\nsDate=/\n";
        // The new line takes the text's CR LF ends.
        QTest::newRow("CR LF lines") << "[International]\r\nsTimeFormat=HH:mm\r\n" << "/"
                                     << "[International]\r\nsTimeFormat=HH:mm\r\nsDate=/\r\n";
        // CR alone as line end is kept too, and the key is changed in place.
        QTest::newRow("CR lines") << "[International]\rsDate=-\r" << "/" << "[International]\rsDate=/\r";
        // A value with a blank is written in double quotes so that reading it back keeps the
        // blank.
        QTest::newRow("blank value quoted") << "" << " " << "[International]\nsDate=\" \"\n";
        QTest::newRow("quoted value quoted again") << "" << "'x'" << "[International]\nsDate=\"'x'\"\n";
        // One lone double quote is written as it is, and still reads back as itself.
        QTest::newRow("one quote alone kept") << "" << "\"" << "[International]\nsDate=\"\n";
        // An empty value leaves nothing after the equals sign.
        QTest::newRow("empty value") << "[International]\nsDate=-\n" << "" << "[International]\nsDate=\n";
    }
    void iniValueSet()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(QString, changed);
        // Every row edits the same section and key, so the rows differ only in text and value.
        const QString got = WithIniValue(text, QStringLiteral("International"), QStringLiteral("sDate"), value);
        QCOMPARE(got, changed);
        // The result goes through TIniFile in a separate file; the default "none" would fail the
        // comparison if the key were not found, so this checks that the written text reads back as
        // exactly the value.
        const QString path = m_config->filePath(QStringLiteral("edit.ini"));
        QVERIFY(Write(path, got.toUtf8()));
        QCOMPARE(TIniFile(path).ReadString(QStringLiteral("International"), QStringLiteral("sDate"), QStringLiteral("none")),
                 value);
    }

    // The items are written at every start; the file is replaced only when
    // an item changes, and a replacement keeps the file's other lines.
    void writtenOnlyWhenChanged()
    {
        // On the empty folder the first start makes the folder and the file, with the items in the
        // order StartUp sets them.
        QVERIFY(StartUp());
        QCOMPARE(Contents(m_file), QByteArray("[International]\nsDate=/\nsShortDate=yyyy/MM/dd\nsTimeFormat=HH:mm:ss\n"));
        QCOMPARE(GetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SSHORTDATE), QStringLiteral("yyyy/MM/dd"));

        // A comment line changes the file but none of its items; Write rewrites in place, so the
        // inode taken next is still this file's.
        QVERIFY(Write(m_file, Contents(m_file) + "; kept\n"));
        const ino_t written = Inode(m_file);
        // The same three values again: an unchanged inode shows the file was not replaced.
        QVERIFY(StartUp());
        QCOMPARE(Inode(m_file), written);

        // One item changed by the user: replaced, and start-up puts it back.
        QVERIFY(SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE, QStringLiteral("-")));
        // A different value makes a new file, so a changed item is written by replacing the file,
        // not by editing it in place.
        QVERIFY(Inode(m_file) != written);
        QCOMPARE(GetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE), QStringLiteral("-"));
        // The replacement still holds the comment line added earlier.
        QVERIFY(Contents(m_file).endsWith("; kept\n"));
        // The next start writes "/" back over the user's "-".
        QVERIFY(StartUp());
        QCOMPARE(GetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE), QStringLiteral("/"));
    }

    // A replacement keeps the file's mode; a link leads to the file that is
    // replaced, and stays a link.
    void modeAndLinkKept()
    {
        // The folder is made by hand because the link must exist before any start.
        QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
        const QString target = m_config->filePath(QStringLiteral("elsewhere.ini"));
        QVERIFY(Write(target, "[International]\nsDate=-\n"));
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        // m_file becomes a symbolic link to target before the first write.
        QVERIFY(QFile::link(target, m_file));
        QVERIFY(StartUp());
        // Still a link after the start, so the write went through it to target.
        QVERIFY(QFileInfo(m_file).isSymLink());
        // target held only sDate=-, so sDate is changed in place and the other two items are added
        // after it.
        QCOMPARE(Contents(target), QByteArray("[International]\nsDate=/\nsShortDate=yyyy/MM/dd\nsTimeFormat=HH:mm:ss\n"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The 07777 mask keeps the permission and special bits and drops the file type bits that
        // st_mode also holds.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // What cannot be stored, or a store that cannot be read whole, changes
    // nothing.
    void refused_data()
    {
        // what chooses the setup: a plain file, a directory at the store's path, a file that
        // cannot be read, or one over the size bound.
        QTest::addColumn<QString>("what");
        QTest::addColumn<uint>("item");
        QTest::addColumn<QString>("value");
        // An item SetLocaleInfo does not accept, with an otherwise valid value.
        QTest::newRow("unknown item") << "file" << 0x1234u << "/";
        // A line break in the value would put new lines, here a section header, into the file.
        QTest::newRow("line break in the value") << "file" << uint(LOCALE_SDATE) << "/\n[x]";
        QTest::newRow("CR in the value") << "file" << uint(LOCALE_SDATE) << "/\r";
        QTest::newRow("directory at the path") << "directory" << uint(LOCALE_SDATE) << "/";
        QTest::newRow("unreadable store") << "unreadable" << uint(LOCALE_SDATE) << "/";
        // The comment line alone is TIniFile::MaxSize characters, so the whole text lies above the
        // bound.
        QTest::newRow("store over the bound") << "large" << uint(LOCALE_SDATE) << "/";
    }
    void refused()
    {
        QFETCH(QString, what);
        QFETCH(uint, item);
        QFETCH(QString, value);
        QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
        // The exact bytes that must still be in the file after the refusal.
        QByteArray before = "[International]\nsDate=-\n";
        if (what == QLatin1String("large"))
            before += ";" + QByteArray(TIniFile::MaxSize, 'c') + "\n";
        // Held only around the refused call, so permissions bind just while SetLocaleInfo runs.
        std::unique_ptr<FilePermissionsBind> bind;
        if (what == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(m_file));
        } else {
            QVERIFY(Write(m_file, before));
        }
        if (what == QLatin1String("unreadable")) {
            // Write permission alone, so the store cannot be read whole.
            QVERIFY(QFile::setPermissions(m_file, QFileDevice::WriteOwner));
            bind = std::make_unique<FilePermissionsBind>();
            // Without an active bind the missing read permission would not stop the read, and the
            // row would check nothing, so it is skipped.
            if (!bind->Active())
                QSKIP("running as root without the means to make file permissions bind");
        }
        // The column holds a uint, so it is cast back to LCTYPE.
        QVERIFY(!SetLocaleInfo(GetSystemDefaultLCID(), LCTYPE(item), value));
        // The bind is dropped before the file is read back below.
        bind.reset();
        if (what == QLatin1String("directory")) {
            QVERIFY(QFileInfo(m_file).isDir());
        } else {
            // Read permission is given back so that Contents can read the file; the result is not
            // checked, and for the other rows the mode is already readable.
            QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // The file is byte for byte what it was before.
            QCOMPARE(Contents(m_file), before);
        }
    }

    // The configuration folder follows the XDG rules and never becomes the
    // root's "/.config": without a usable HOME the user database's home
    // folder is taken.
    void configFolder_data()
    {
        QTest::addColumn<QByteArray>("xdg");    // "-" for unset
        QTest::addColumn<QByteArray>("home");   // "-" for unset
        QTest::addColumn<QString>("folder");    // "xdg", "home" or "passwd"
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("@") << QByteArray("/nonexistent/h") << "xdg";
        // Only an absolute XDG_CONFIG_HOME counts; a relative one falls back to HOME.
        QTest::newRow("a relative XDG_CONFIG_HOME is ignored") << QByteArray("rel/cfg") << QByteArray("/nonexistent/h")
                                                                << "home";
        QTest::newRow("HOME") << QByteArray("-") << QByteArray("/nonexistent/h") << "home";
        QTest::newRow("HOME unset") << QByteArray("-") << QByteArray("-") << "passwd";
        // Both set but empty: an empty XDG_CONFIG_HOME gives way to HOME, and an empty HOME to the
        // user database.
        QTest::newRow("HOME empty") << QByteArray("") << QByteArray("") << "passwd";
        // HOME "/" would give "/.config", so the user database's folder is taken instead.
        QTest::newRow("HOME is the root") << QByteArray("-") << QByteArray("/") << "passwd";
        QTest::newRow("HOME relative") << QByteArray("-") << QByteArray("h") << "passwd";
    }
    void configFolder()
    {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        // A variable is set only when its column is not "-", else removed.
        SetOrUnset("XDG_CONFIG_HOME", xdg == "@" ? m_config->path().toUtf8() : xdg, xdg != "-");
        SetOrUnset("HOME", home, home != "-");
        // The entry or its folder may be missing; then passwdHome stays empty.
        const passwd *entry = ::getpwuid(::geteuid());
        // cleanPath drops a trailing slash, so a home of "/" compares equal to "/" below.
        const QString passwdHome = entry && entry->pw_dir ? QDir::cleanPath(QFile::decodeName(entry->pw_dir)) : QString();
        QString expected;
        if (folder == QLatin1String("xdg"))
            expected = m_config->path();
        else if (folder == QLatin1String("home"))
            expected = QStringLiteral("/nonexistent/h/.config");
        else if (!passwdHome.isEmpty() && passwdHome != QLatin1String("/"))
            expected = passwdHome + QStringLiteral("/.config");
        QCOMPARE(RegionalSettingsFile(), expected.isEmpty() ? QString() : expected + QStringLiteral("/velorin/regional.ini"));
        // Holds for every row, the empty path included.
        QVERIFY(!RegionalSettingsFile().startsWith(QLatin1String("/.config")));
    }

    // A configuration folder that cannot be written: the start goes on
    // without the store, says so, and writes nothing.
    void unwritableFolderGoesWithout()
    {
        // Read and execute but no write, so the velorin folder cannot be made inside.
        QVERIFY(QFile::setPermissions(m_config->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        FilePermissionsBind bind;
        if (!bind.Active())
            QSKIP("running as root without the means to make file permissions bind");
        // ignoreMessage also fails the test if this warning is not printed exactly as matched.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Regional settings: cannot create the folder .*velorin: the items are not kept$")));
        // The first item already fails, and StartUp stops there with false.
        QVERIFY(!StartUp());
        // The velorin folder must not have been made.
        QVERIFY(!QFileInfo::exists(QFileInfo(m_file).absolutePath()));
        // Write permission comes back so cleanup can delete the folder.
        QFile::setPermissions(m_config->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The next writer removes what a killed writer left (its temporary files,
    // six letters or digits after the store's name); nothing else beside the
    // store is touched. While another process holds the store's lock, the
    // start waits a bounded time, writes nothing and removes nothing.
    void leftoversAndABusyLock()
    {
        const QString folder = QFileInfo(m_file).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // Both names have exactly six letters or digits after ".regional.ini.", so both count as
        // leftovers.
        const QStringList left = {".regional.ini.Ab12Cd", ".regional.ini.000000"};
        // Each of these misses the pattern in one way: a suffix that is not six characters, an
        // extra part, no leading dot, or another store's name.
        const QStringList kept = {".regional.ini.keep", ".regional.ini.Ab12Cd.x", "regional.ini.Ab12Cd",
                                  ".other.ini.Ab12Cd"};
        // The contents do not matter; only the names decide what is removed.
        for (const QString &name : left + kept)
            QVERIFY(Write(folder + QLatin1Char('/') + name, "user=X:hash\n"));
        {
            // Holds the store's lock file until the end of the block, so the lock is busy through
            // all three calls.
            const TFileLock other(m_file + QStringLiteral(".lock"));
            QVERIFY(other.Locked());
            // One warning per item; each expected warning is matched once.
            for (int i = 0; i < 3; ++i)
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral("^Regional settings: cannot lock .*regional.ini.lock "
                                                                       "\\(another process has held it for \\d+ ms\\): "
                                                                       "s\\w+ is not written$")));
            QElapsedTimer timer;
            timer.start();
            // As the main window's start sets them: each item in turn.
            QVERIFY(!SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE, QStringLiteral("/")));
            QVERIFY(!SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SSHORTDATE, QStringLiteral("yyyy/MM/dd")));
            QVERIFY(!SetLocaleInfo(GetSystemDefaultLCID(), LOCALE_STIMEFORMAT, QStringLiteral("HH:mm:ss")));
            // One bounded wait (3 s) for the whole start, not one per item.
            QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
            // Nothing was written while the lock was held.
            QVERIFY(!QFileInfo::exists(m_file));
            // Nor were the leftovers removed.
            for (const QString &name : left)
                QVERIFY(QFileInfo::exists(folder + QLatin1Char('/') + name));
        }
        // The lock was freed when other left scope, so this start writes the store and removes the
        // leftovers.
        QVERIFY(StartUp());
        QCOMPARE(GetLocaleInfo(GetSystemDefaultLCID(), LOCALE_SDATE), QStringLiteral("/"));
        for (const QString &name : left)
            QVERIFY2(!QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
        // Names outside the pattern survive the clean-up.
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestRegional)
#include "tst_regional.moc"
