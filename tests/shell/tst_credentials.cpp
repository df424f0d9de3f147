// The credentials store of the sign-in and its password command: what the
// sign-in trusts, what the command writes, and runs of the command at once.
#include "Credentials.h"
#include "FifoWatch.h"
#include "platform/os/FileAccess.h"
#include "FilePermissionsBind.h"
#include "ModalWatcher.h"
#include "SysFuncGlobal.h"
#include "VSR999.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Owner, group and other bits (without the "current user" bits).
static const QFileDevice::Permissions kModeBits(0x7077);

namespace {

// The admin password that later tests save for DORVEK. It is upper case with a '#', which the
// store accepts, whereas the refusal rows show that lower case is turned away.
const QString kAdminPswd = QStringLiteral("ADMIN#1");

// The owner, group and permission bits of a path as lstat reports them. All three fields stay zero
// when lstat fails.
struct FileOwner {
    uint uid = 0;
    uint gid = 0;
    uint mode = 0;
};

FileOwner OwnerOf(const QString &path)
{
    struct stat st {};
    // lstat rather than stat, so a symbolic link at the path is described itself and not its
    // target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The 07777 mask drops the file-type bits and keeps the set-id, sticky and permission bits, so
    // a file set to 0640 compares equal to 0640u.
    return {uint(st.st_uid), uint(st.st_gid), uint(st.st_mode & 07777)};
}

// A group of the running user other than its primary group, or the primary
// group when it has no other (root may take any group).
uint OtherGroup()
{
    // Root may chown to any group, so it gets the fixed id 65534; the foreign-owner row of
    // rewriteKeepsOwnerGroupAndMode uses the same id.
    if (::geteuid() == 0)
        return 65534;
    gid_t groups[256];
    // getgroups fails with -1 when the user is in more than 256 groups; the loop then does not run
    // and the primary group is returned.
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    // With no supplementary group, the chown to this group changes nothing but still succeeds.
    return ::getegid();
}

// What one run of SignIn saw, read by the tests after the modal loop has ended.
struct SignInOutcome {
    QStringList shown;     // "box: <text>" and "dialog", in the order shown
    QString status;        // the dialog's message after the OK step
    QString xReturn;
};

// The sign-in dialog as the program runs it, with a user code and password
// entered and the OK step taken; message boxes are recorded and closed.
SignInOutcome SignIn(const QString &code, const QString &password)
{
    // The watcher's lambda captures out by reference, so it must not outlive this function; it is
    // destroyed at return together with out.
    SignInOutcome out;
    // Cleared first, so the status read after the OK step comes from this sign-in only and not
    // from an earlier test.
    sStatusText[1].clear();
    ModalWatcher watcher([&](QWidget *w) {
        // A box is recorded before it is closed, so the list keeps the order in which the program
        // showed it and the dialog. signInTrustsOnlyASoundStore relies on the box coming first.
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            out.shown << QStringLiteral("box: ") + box->text();
            // Clicking OK ends the box's own modal loop, so the program goes on to the dialog.
            box->button(QMessageBox::Ok)->click();
        } else if (auto *d = qobject_cast<TfrmVSR999 *>(w)) {
            out.shown << QStringLiteral("dialog");
            d->edUserCode->setText(code);
            d->edUserPswd->setText(password);
            // The OK handler is called directly with the OK button as sender, as if the user had
            // clicked it.
            d->btnOKClick(d->btnOK);
            out.status = sStatusText[1];
            // A refused sign-in can leave the dialog shown. Closing it ends exec() so the test
            // cannot hang.
            if (d->isVisible())
                d->close();
        } else {
            // Any other modal window is closed without being recorded, so it cannot block exec().
            w->close();
        }
    });
    auto dialog = std::make_unique<TfrmVSR999>(nullptr);
    // exec() blocks until the watcher has closed the dialog. The fields of out are filled from
    // inside this call.
    dialog->exec();
    // xReturn is read after exec() returns; the tests expect "OK" for an accepted sign-in and
    // "START" for a refused one.
    out.xReturn = dialog->xReturn;
    return out;
}

// Saves the store (at the path it is set to) with the user's password; says
// why where it cannot.
bool SavePassword(const QString &code, const QString &password)
{
    // A fresh store object. Save is reached only when SetPassword succeeded, and the error printed
    // is from whichever step failed.
    TCredentialStore store;
    QString error;
    if (store.SetPassword(code, password, &error) && store.Save(&error))
        return true;
    qWarning("%s", qPrintable(error));
    return false;
}

} // namespace

// Every test works on store/users inside one temporary folder. init empties that folder before
// each run, and the password command is pointed at the same path through its environment.
class TestCredentials : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deliveredSetWhenNoFile();
    void deliveredSetHasNoPassword_data();
    void deliveredSetHasNoPassword();
    void newStoreHoldsOnlyAHash();
    void passwordsVerify_data();
    void passwordsVerify();
    void rewriteKeepsAGroupMode();
    void userCodesCompareExactly_data();
    void userCodesCompareExactly();
    void refusesWhatTheDialogCannotType_data();
    void refusesWhatTheDialogCannotType();
    void blanksInsideAreAccepted();
    void unreadableStoreSignsNobodyIn();
    void passwordCommandSetsAPassword();
    void passwordCommandRefuses_data();
    void passwordCommandRefuses();
    void passwordCommandRefusesSpecialStores_data();
    void passwordCommandRefusesSpecialStores();
    void concurrentAdditionsAllKept();
    void passwordChangeRacingAdditionsIsKept_data();
    void passwordChangeRacingAdditionsIsKept();
    void rewriteKeepsOwnerGroupAndMode_data();
    void rewriteKeepsOwnerGroupAndMode();
    void signInTrustsOnlyASoundStore_data();
    void signInTrustsOnlyASoundStore();
    void leftoverOfAKilledWriterRemoved();
    void interruptAtTheHiddenPromptRestoresEcho_data();
    void interruptAtTheHiddenPromptRestoresEcho();

private:
    // Runs the password command on the test's store.
    int Run(const QStringList &args, const QByteArray &input, QByteArray *err = nullptr);
    // Starts the password command on the test's store without waiting.
    std::unique_ptr<QProcess> Start(const QStringList &args, const QByteArray &input);
    // Short form for one user: the arguments are the code and --stdin, and the password is sent
    // followed by a newline.
    std::unique_ptr<QProcess> Start(const QString &code, const QByteArray &password);

    // Created once for the test object and removed with it. Only its store subfolder is reset
    // between runs.
    QTemporaryDir m_dir;
    QString m_file;
};

void TestCredentials::init()
{
    // QtTest calls init before each test function and each data row, so every row starts with no
    // store folder and no file.
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("store/users"));
    QDir(m_dir.filePath(QStringLiteral("store"))).removeRecursively();
    // In-process store objects read this path. The command processes get it from the environment
    // in Start.
    TCredentialStore::SetFile(m_file);
}

void TestCredentials::cleanup()
{
    // Clears the path set in init.
    TCredentialStore::SetFile(QString());
}

std::unique_ptr<QProcess> TestCredentials::Start(const QStringList &args, const QByteArray &input)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable carries the test's store path to the command, so the command never touches the
    // real store.
    env.insert(QStringLiteral("VLRSVRREG_PASSWD_STORE"), m_file);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(PASSWD_COMMAND), args);
    // Hand the input over now, so that runs started together go on together.
    p->waitForStarted();
    // The whole input is written and the channel closed, so the command sees end of input after
    // it. An empty input therefore gives immediate end of input, as in the "no password at all"
    // row.
    p->write(input);
    p->waitForBytesWritten();
    p->closeWriteChannel();
    return p;
}

std::unique_ptr<QProcess> TestCredentials::Start(const QString &code, const QByteArray &password)
{
    // Example: Start("USER07", "PW7") runs the command with USER07 --stdin and feeds it "PW7\n".
    return Start({code, QStringLiteral("--stdin")}, password + '\n');
}

int TestCredentials::Run(const QStringList &args, const QByteArray &input, QByteArray *err)
{
    const std::unique_ptr<QProcess> p = Start(args, input);
    // The QProcess is destroyed at the end of Run, so nothing keeps running between tests.
    p->waitForFinished(30000);
    if (err)
        *err = p->readAllStandardError();
    // A crash or a death by signal gives -1, so it can never be read as an ordinary exit code such
    // as 0, 1 or 2.
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

void TestCredentials::deliveredSetWhenNoFile()
{
    TCredentialStore store;
    // With no file at the path, Load succeeds and gives the built-in set: admin DORVEK and the
    // users DORVEK and TALPUND.
    QVERIFY(store.Load());
    QCOMPARE(store.AdminUser(), QStringLiteral("DORVEK"));
    QVERIFY(store.HasUser(QStringLiteral("DORVEK")));
    QVERIFY(store.HasUser(QStringLiteral("TALPUND")));
}

// No built-in password: nothing signs in, the empty password included.
void TestCredentials::deliveredSetHasNoPassword_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    // Three rows for each built-in user, six in all: a null password, the code DORVEK used as a
    // password, and a single blank.
    for (const char *code : {"DORVEK", "TALPUND"}) {
        QTest::addRow("%s, no password", code) << code << QString();
        QTest::addRow("%s, DORVEK", code) << code << "DORVEK";
        QTest::addRow("%s, a blank", code) << code << " ";
    }
}

void TestCredentials::deliveredSetHasNoPassword()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    TCredentialStore store;
    QVERIFY(store.Load());
    QVERIFY(!store.VerifyPassword(code, password));
}

// A new store: mode 0600, no password in the clear, an Argon2id hash.
void TestCredentials::newStoreHoldsOnlyAHash()
{
    QVERIFY(SavePassword(QStringLiteral("TALPUND"), QStringLiteral("PASS#99")));
    // Masking with kModeBits compares only owner, group and other bits. A new file must come out
    // at exactly owner read and write.
    QCOMPARE(QFileInfo(m_file).permissions() & kModeBits,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(!text.contains("PASS#99"));
    // The file is text with key=value lines: a user line holds code, colon and hash, and an admin
    // line holds a code. Saving keeps the admin of the built-in set.
    QVERIFY(text.contains("user=TALPUND:$argon2id$"));
    QVERIFY(text.contains("admin=DORVEK"));
}

// A password saved and read back: only the same password of the same user.
void TestCredentials::passwordsVerify_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("verifies");
    QTest::newRow("the password") << "TALPUND" << "PASS#99" << true;
    QTest::newRow("a character short") << "TALPUND" << "PASS#9" << false;
    QTest::newRow("a trailing blank") << "TALPUND" << "PASS#99 " << false;
    QTest::newRow("another user") << "DORVEK" << "PASS#99" << false;
}

void TestCredentials::passwordsVerify()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(bool, verifies);
    // Saved again for every row; init has removed the previous row's store.
    QVERIFY(SavePassword(QStringLiteral("TALPUND"), QStringLiteral("PASS#99")));
    TCredentialStore read;
    QVERIFY(read.Load());
    QCOMPARE(read.VerifyPassword(code, password), verifies);
    // The password library is open only while it hashes or checks.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("libsodium"));
}

// A store shared with a group keeps its mode when it is written again.
void TestCredentials::rewriteKeepsAGroupMode()
{
    QVERIFY(SavePassword(QStringLiteral("TALPUND"), QStringLiteral("PASS#99")));
    // Owner read and write plus group read (0640). The rewrite below must keep it.
    QVERIFY(QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    TCredentialStore read;
    QString error;
    QVERIFY(read.Load());
    // The change is made on a store loaded from the file. Both passwords verifying afterwards
    // shows that Save writes back every user, not only the changed one.
    QVERIFY(read.SetPassword(QStringLiteral("DORVEK"), QStringLiteral("ADMIN1"), &error));
    QVERIFY(read.Save(&error));
    QCOMPARE(QFileInfo(m_file).permissions() & kModeBits,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    TCredentialStore again;
    QVERIFY(again.Load());
    QVERIFY(again.VerifyPassword(QStringLiteral("DORVEK"), QStringLiteral("ADMIN1")));
    QVERIFY(again.VerifyPassword(QStringLiteral("TALPUND"), QStringLiteral("PASS#99")));
    // Nothing is left beside the store but its lock file (none yet here).
    QCOMPARE(QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("users")});
}

void TestCredentials::userCodesCompareExactly_data()
{
    QTest::addColumn<QString>("code");
    // Each code differs from DORVEK only by case or a blank, and each must miss.
    QTest::newRow("lower case") << "dorvek";
    QTest::newRow("a trailing blank") << "DORVEK ";
    QTest::newRow("a leading blank") << " DORVEK";
}

void TestCredentials::userCodesCompareExactly()
{
    QFETCH(QString, code);
    TCredentialStore store;
    // The object was never loaded, so DORVEK exists only through this SetPassword; the lookups
    // below must match its code exactly.
    QVERIFY(store.SetPassword(QStringLiteral("DORVEK"), QStringLiteral("X1"), nullptr));
    QVERIFY(!store.HasUser(code));
    QVERIFY(!store.VerifyPassword(code, QStringLiteral("X1")));
}

void TestCredentials::refusesWhatTheDialogCannotType_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    // The reason is a substring of the error. Characters are named in U+ form with four hex
    // digits, for example U+0009 for a tab.
    QTest::newRow("lower-case password") << "DORVEK" << "secret" << "lower-case";
    QTest::newRow("password of 11") << "DORVEK" << "ABCDEFGHIJK" << "longer than 10";
    QTest::newRow("empty password") << "DORVEK" << "" << "empty";
    QTest::newRow("lower-case code") << "newuser" << "PW" << "lower-case";
    QTest::newRow("code of 11") << "ABCDEFGHIJK" << "PW" << "longer than 10";
    QTest::newRow("code with colon") << "A:B" << "PW" << "':'";
    QTest::newRow("tab") << "DORVEK" << "A\tB" << "U+0009";
    QTest::newRow("C1 CSI in a code") << QString("AB") + QChar(0x9B) << "PW" << "U+009B";
    QTest::newRow("C1 NEL in a password") << "DORVEK" << QString("A") + QChar(0x85) + "B" << "U+0085";
    QTest::newRow("zero-width space") << "DORVEK" << QString("A") + QChar(0x200B) << "U+200B";
    QTest::newRow("DEL") << QString("A") + QChar(0x7F) << "PW" << "U+007F";
    QTest::newRow("leading blank in a code") << " DORVEK" << "PW" << "blank";
    QTest::newRow("trailing blank in a password") << "DORVEK" << "PW " << "blank";
    // A no-break space at the edge counts as a blank, like the plain blanks of the two rows above.
    QTest::newRow("no-break space at the edge") << "DORVEK" << QString("PW") + QChar(0xA0) << "blank";
}

void TestCredentials::refusesWhatTheDialogCannotType()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    TCredentialStore store;
    QString error;
    QVERIFY(!store.SetPassword(code, password, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A refused SetPassword leaves nothing that could verify.
    QVERIFY(!store.VerifyPassword(code, password));
}

void TestCredentials::blanksInsideAreAccepted()
{
    TCredentialStore store;
    QString error;
    // Blanks inside both a code and a password are allowed; only leading and trailing blanks are
    // refused.
    QVERIFY2(store.SetPassword(QStringLiteral("A B"), QStringLiteral("P W"), &error), qPrintable(error));
    QVERIFY(store.VerifyPassword(QStringLiteral("A B"), QStringLiteral("P W")));
}

void TestCredentials::unreadableStoreSignsNobodyIn()
{
    // mkpath on the file path itself, so the store path names a directory.
    QVERIFY(QDir().mkpath(m_file));  // a folder where the file should be
    TCredentialStore store;
    QString error;
    // The error begins with the path and gives the reason.
    QVERIFY(!store.Load(&error));
    QVERIFY(error.startsWith(m_file));
    QVERIFY2(error.contains(QStringLiteral("a directory")), qPrintable(error));
    // After a failed Load even the built-in users are gone, unlike the case with no file at all,
    // where they are present.
    QVERIFY(!store.HasUser(QStringLiteral("DORVEK")));
}

void TestCredentials::passwordCommandSetsAPassword()
{
    QByteArray err;
    // The newline ends the password line. The file is created at 0600 with the built-in users and
    // admin kept.
    QCOMPARE(Run({QStringLiteral("DORVEK"), QStringLiteral("--stdin")}, "ADMIN#1\n", &err), 0);
    QCOMPARE(QFileInfo(m_file).permissions() & kModeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TCredentialStore s;
    QVERIFY(s.Load());
    QVERIFY(s.VerifyPassword(QStringLiteral("DORVEK"), QStringLiteral("ADMIN#1")));
    QVERIFY(s.HasUser(QStringLiteral("TALPUND")));
    QCOMPARE(s.AdminUser(), QStringLiteral("DORVEK"));
}

// What the dialog cannot type, no password and a wrong call are refused, and
// nothing changes.
void TestCredentials::passwordCommandRefuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("lower-case password") << QStringList{"DORVEK", "--stdin"} << QByteArray("lower\n") << 1 << QByteArray("lower-case");
    QTest::newRow("control character in a code") << QStringList{QString("AB") + QChar(0x9B), "--stdin"} << QByteArray("PW\n")
                                                 << 1 << QByteArray("U+009B");
    QTest::newRow("blank after a code") << QStringList{"NEW ", "--stdin"} << QByteArray("PW\n") << 1 << QByteArray("blank");
    QTest::newRow("blank before a password") << QStringList{"NEW", "--stdin"} << QByteArray(" PW\n") << 1 << QByteArray("blank");
    // A line without an end is cut, not read for ever.
    QTest::newRow("a line without an end") << QStringList{"NEW", "--stdin"} << QByteArray(1 << 20, 'A') << 1
                                           << QByteArray("longer than 10");
    // An empty expected reason is contained in any message, so here only the exit status is
    // checked.
    QTest::newRow("no password at all") << QStringList{"DORVEK", "--stdin"} << QByteArray() << 1 << QByteArray();
    // A wrong call exits 2, unlike the 1 of a refused entry, and prints the usage.
    QTest::newRow("no arguments") << QStringList{} << QByteArray() << 2 << QByteArray("usage");
}

void TestCredentials::passwordCommandRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    // A known password is set first, so "nothing changes" can be checked against it afterwards.
    QCOMPARE(Run({QStringLiteral("DORVEK"), QStringLiteral("--stdin")}, "ADMIN#1\n"), 0);
    QByteArray err;
    QCOMPARE(Run(args, input, &err), status);
    QVERIFY2(err.contains(reason), err.constData());
    TCredentialStore s;
    QVERIFY(s.Load());
    QVERIFY(s.VerifyPassword(QStringLiteral("DORVEK"), QStringLiteral("ADMIN#1")));
    QVERIFY(!s.HasUser(QStringLiteral("NEW")));
}

void TestCredentials::passwordCommandRefusesSpecialStores_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    // Stored as an int so it can be compared with PathStatus(...).Kind after the run.
    QTest::addColumn<int>("kind");   // what stays at the path
    QTest::newRow("symbolic link") << "link" << "symbolic link" << int(TFileKind::SymbolicLink);
    QTest::newRow("FIFO") << "fifo" << "FIFO" << int(TFileKind::Fifo);
    QTest::newRow("directory") << "directory" << "directory" << int(TFileKind::Directory);
    QTest::newRow("duplicate user") << "duplicate" << "second user= line" << int(TFileKind::Regular);
}

void TestCredentials::passwordCommandRefusesSpecialStores()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QFETCH(int, kind);
    // init removed the store folder; the special file needs it back.
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    const QString target = m_dir.filePath(QStringLiteral("store/real"));
    std::unique_ptr<FifoWatch> fifo;
    QByteArray before;
    if (what == QLatin1String("link")) {
        // A sound store is written at the target, the path is set back, and m_file becomes a
        // symbolic link to the target. The target's bytes are kept to show the command leaves it
        // alone.
        TCredentialStore::SetFile(target);
        QVERIFY(SavePassword(QStringLiteral("DORVEK"), kAdminPswd));
        TCredentialStore::SetFile(m_file);
        QVERIFY(QFile::link(target, m_file));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    } else if (what == QLatin1String("fifo")) {
        // The watch creates a FIFO at the store path. Stop later tells whether the command blocked
        // on it.
        fifo = std::make_unique<FifoWatch>(m_file);
        QVERIFY(fifo->Made());
    } else if (what == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(m_file));
    } else {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // DORVEK has two user lines, each with an empty hash after the colon.
        f.write("admin=DORVEK\nuser=DORVEK:\nuser=TALPUND:\nuser=DORVEK:\n");
    }

    QByteArray err;
    // Each special store makes a change for TALPUND fail with exit status 1.
    QCOMPARE(Run({QStringLiteral("TALPUND"), QStringLiteral("--stdin")}, "TALP2\n", &err), 1);
    if (fifo)
        QVERIFY2(fifo->Stop(), "the command waited on the FIFO");
    QVERIFY2(err.contains(m_file.toUtf8()) && err.contains(reason.toUtf8()), err.constData());
    // Not replaced.
    QCOMPARE(int(PathStatus(m_file).Kind), kind);
    if (what == QLatin1String("link")) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

void TestCredentials::concurrentAdditionsAllKept()
{
    std::vector<std::unique_ptr<QProcess>> runs;
    // Twenty commands are started back to back without waiting. Each Start returns once its input
    // is written, so all of them compete for the store. For n = 7 the code is USER07 and the
    // password PW7.
    for (int n = 1; n <= 20; ++n)
        runs.push_back(Start(QStringLiteral("USER%1").arg(n, 2, 10, QLatin1Char('0')),
                             QByteArray("PW") + QByteArray::number(n)));
    for (auto &p : runs) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitCode(), 0);
        // Each run reports on stderr that it added its user.
        QVERIFY(p->readAllStandardError().startsWith("Added user"));
    }
    TCredentialStore store;
    QString error;
    QVERIFY2(store.Load(&error), qPrintable(error));
    for (int n = 1; n <= 20; ++n)
        QVERIFY2(store.HasUser(QStringLiteral("USER%1").arg(n, 2, 10, QLatin1Char('0'))), qPrintable(QString::number(n)));
    QVERIFY(store.HasUser(QStringLiteral("DORVEK")));
    QVERIFY(store.VerifyPassword(QStringLiteral("USER07"), QStringLiteral("PW7")));
    QVERIFY(store.VerifyPassword(QStringLiteral("USER20"), QStringLiteral("PW20")));
    // No temporary file is left behind; the lock file stays beside the store.
    QCOMPARE(QDir(QFileInfo(m_file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("users"), QStringLiteral("users.lock")}));
}

// The race is run a few times over, each time on a new store.
void TestCredentials::passwordChangeRacingAdditionsIsKept_data()
{
    QTest::addColumn<int>("round");
    // Three rows, each with its own store because init runs before every row.
    for (int round = 1; round <= 3; ++round)
        QTest::addRow("round %d", round) << round;
}

void TestCredentials::passwordChangeRacingAdditionsIsKept()
{
    QFETCH(int, round);
    // DORVEK first gets OLDPASS, so the racing change must replace an existing hash.
    QCOMPARE(Run({QStringLiteral("DORVEK"), QStringLiteral("--stdin")}, "OLDPASS\n"), 0);
    // A different password each round, for example NEWPASS2 in round 2.
    const QString password = QStringLiteral("NEWPASS%1").arg(round);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int n = 1; n <= 10; ++n) {
        // The change of DORVEK's password is started just before the sixth addition, so it runs
        // among them: eleven processes in all, with codes R<round>U1 to R<round>U10.
        if (n == 6)
            runs.push_back(Start(QStringLiteral("DORVEK"), password.toUtf8()));
        runs.push_back(Start(QStringLiteral("R%1U%2").arg(round).arg(n), "PW"));
    }
    for (auto &p : runs) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitCode(), 0);
    }
    TCredentialStore store;
    QVERIFY(store.Load());
    QVERIFY2(store.VerifyPassword(QStringLiteral("DORVEK"), password), qPrintable(password));
    // The old password must no longer work, so the change was not undone by an addition that wrote
    // back an older copy.
    QVERIFY(!store.VerifyPassword(QStringLiteral("DORVEK"), QStringLiteral("OLDPASS")));
    QStringList missing;
    for (int n = 1; n <= 10; ++n)
        if (!store.HasUser(QStringLiteral("R%1U%2").arg(round).arg(n)))
            missing << QStringLiteral("R%1U%2").arg(round).arg(n);
    // The codes that got lost are collected, so a failure names them all.
    QCOMPARE(missing, QStringList());
}

void TestCredentials::rewriteKeepsOwnerGroupAndMode_data()
{
    QTest::addColumn<bool>("foreignOwner");
    QTest::newRow("another group of the user, mode 0640") << false;
    // Root rewriting a store of another owner leaves it with that owner.
    QTest::newRow("another owner, rewritten by root") << true;
}

void TestCredentials::rewriteKeepsOwnerGroupAndMode()
{
    QFETCH(bool, foreignOwner);
    // The foreign-owner row needs root to chown the file to uid 65534.
    if (foreignOwner && ::geteuid() != 0)
        QSKIP("only root can give a file another owner");
    QCOMPARE(Run({QStringLiteral("DORVEK"), QStringLiteral("--stdin")}, "ADMIN#1\n"), 0);
    // For the user's own row, uid_t(-1) tells chown to leave the owner as it is, and only the
    // group changes.
    const uint owner = foreignOwner ? 65534 : uint(::geteuid());
    const uint group = foreignOwner ? 65534 : OtherGroup();
    QCOMPARE(::chown(QFile::encodeName(m_file).constData(), foreignOwner ? uid_t(owner) : uid_t(-1), gid_t(group)), 0);
    // Group read is added on top of owner read and write; the rewrite must keep the mode 0640.
    QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), 0640), 0);

    // A second run rewrites the existing file, after which owner, group and mode are compared.
    QCOMPARE(Run({QStringLiteral("TALPUND"), QStringLiteral("--stdin")}, "TALP2\n"), 0);
    const FileOwner after = OwnerOf(m_file);
    QCOMPARE(after.mode, 0640u);
    QCOMPARE(after.gid, group);
    QCOMPARE(after.uid, owner);
    if (!foreignOwner) {
        // Only in the user's own row: a 0640 store in another of the user's groups must still let
        // TALPUND sign in with the new password.
        const SignInOutcome signIn = SignIn(QStringLiteral("TALPUND"), QStringLiteral("TALP2"));
        QCOMPARE(signIn.xReturn, QStringLiteral("OK"));
    }
}

void TestCredentials::signInTrustsOnlyASoundStore_data()
{
    // What is done to a sound store (mode 0600, DORVEK with a password), and
    // what the message box must say; nothing for a store that is trusted.
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("reason");
    // The column change codes each row. A '+' appends the rest as a line, "0000" makes the file
    // unreadable, any other leading '0' is an octal mode, and the remaining words name a
    // replacement of the file.
    QTest::newRow("mode 0600") << QByteArray("0600") << "";
    // Group read (0640) and read-only (0400) are trusted. Any write bit for group or others (0620,
    // 0602, 0666) is refused.
    QTest::newRow("mode 0640") << QByteArray("0640") << "";
    QTest::newRow("mode 0400 owned by root or the user") << QByteArray("0400") << "";
    QTest::newRow("mode 0666") << QByteArray("0666") << "others than its owner may write it (mode 0666)";
    QTest::newRow("mode 0620") << QByteArray("0620") << "others than its owner may write it (mode 0620)";
    QTest::newRow("mode 0602") << QByteArray("0602") << "(mode 0602)";
    QTest::newRow("foreign owner") << QByteArray("owner") << "it belongs to user id 65534";
    QTest::newRow("symbolic link") << QByteArray("link") << "symbolic link";
    QTest::newRow("FIFO") << QByteArray("fifo") << "it is a FIFO, not a regular file";
    QTest::newRow("directory") << QByteArray("directory") << "it is a directory, not a regular file";
    QTest::newRow("duplicate user line") << QByteArray("+user=DORVEK:") << "line 7 is a second user= line for DORVEK";
    QTest::newRow("duplicate admin line") << QByteArray("+admin=TALPUND") << "line 7 is a second admin= line";
    // The saved hash asks for m=65536; the replacement asks for 64 times that, beyond the bound of
    // 262144.
    QTest::newRow("over-cost hash") << QByteArray("cost") << "m=4194304,t=2,p=1, more than the bound of m=262144,t=8,p=4";
    QTest::newRow("unreadable line") << QByteArray("+usr=MALLORY:") << "line 7 cannot be read";
    QTest::newRow("control character in a user code") << QByteArray("+user=MAL\xc2\x9bLORY:") << "line 7 cannot be read: the user code has a control character";
    QTest::newRow("hash of another kind") << QByteArray("+user=MALLORY:$2y$10$abcdefghijklmnopqrstuv") << "not an Argon2id hash";
    // The hash's form, read field by field: each cost one to ten digits,
    // salt and hash non-empty base-64 without padding, nothing after them.
    QTest::newRow("ten-digit cost read whole") << QByteArray("+user=MALLORY:$argon2id$v=19$m=9999999999,t=2,p=1$c2FsdA$aGFzaA") << "asks for m=9999999999,t=2,p=1";
    QTest::newRow("eleven-digit cost") << QByteArray("+user=MALLORY:$argon2id$v=19$m=10000000000,t=2,p=1$c2FsdA$aGFzaA") << "not an Argon2id hash";
    QTest::newRow("empty cost") << QByteArray("+user=MALLORY:$argon2id$v=19$m=65536,t=,p=1$c2FsdA$aGFzaA") << "not an Argon2id hash";
    QTest::newRow("Argon2i") << QByteArray("+user=MALLORY:$argon2i$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA") << "not an Argon2id hash";
    QTest::newRow("version 16") << QByteArray("+user=MALLORY:$argon2id$v=16$m=65536,t=2,p=1$c2FsdA$aGFzaA") << "not an Argon2id hash";
    QTest::newRow("empty hash part") << QByteArray("+user=MALLORY:$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$") << "not an Argon2id hash";
    QTest::newRow("padded hash part") << QByteArray("+user=MALLORY:$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA==") << "not an Argon2id hash";
    QTest::newRow("a field more") << QByteArray("+user=MALLORY:$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA$eA") << "not an Argon2id hash";
    QTest::newRow("not UTF-8") << QByteArray("+user=M\xff:") << "line 7 is not UTF-8 text";
    // The expected text names the system's reason. The permission bind makes mode 0 refuse reading
    // even when the test runs as root.
    QTest::newRow("unreadable file") << QByteArray("0000") << "it cannot be read (Permission denied)";
}

void TestCredentials::signInTrustsOnlyASoundStore()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, reason);
    // Every row starts from a sound store: mode 0600 and DORVEK with kAdminPswd.
    QVERIFY(SavePassword(QStringLiteral("DORVEK"), kAdminPswd));
    const QByteArray path = QFile::encodeName(m_file);
    std::unique_ptr<FifoWatch> fifo;
    std::unique_ptr<FilePermissionsBind> bind;
    if (change.startsWith('+')) {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::Append));
        f.write(change.mid(1) + "\n");
    } else if (change == "0000") {
        QCOMPARE(::chmod(path.constData(), 0), 0);
        // Kept alive until after SignIn, then reset, so the mode-0 file binds only during the
        // sign-in.
        bind = std::make_unique<FilePermissionsBind>();
        if (!bind->Active())
            QSKIP("running as root without the means to make file permissions bind");
    } else if (change.startsWith('0')) {
        // Parsed as octal: "0640" gives 416, which is the mode 0640.
        QCOMPARE(::chmod(path.constData(), change.toUInt(nullptr, 8)), 0);
    } else if (change == "owner") {
        if (::geteuid() != 0)
            QSKIP("only root can give a file another owner");
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    } else if (change == "link") {
        // The real store is moved aside and linked to, so only the link itself can be the reason
        // for refusal.
        const QString real = m_dir.filePath(QStringLiteral("store/real"));
        QVERIFY(QFile::rename(m_file, real));
        QVERIFY(QFile::link(real, m_file));
    } else if (change == "fifo" || change == "directory") {
        // The sound file is removed so a FIFO or a directory can take its path.
        QVERIFY(QFile::remove(m_file));
        if (change == "fifo") {
            fifo = std::make_unique<FifoWatch>(m_file);
            QVERIFY(fifo->Made());
        } else {
            QVERIFY(QDir().mkpath(m_file));
        }
    } else if (change == "cost") {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        // The line is checked to be present first, so the replace below surely changes the text.
        QVERIFY(text.contains("$m=65536,t=2,p=1$"));
        text.replace("$m=65536,t=2,p=1$", "$m=4194304,t=2,p=1$");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    const SignInOutcome out = SignIn(QStringLiteral("DORVEK"), kAdminPswd);
    // The bind is dropped before any check can return early.
    bind.reset();
    if (fifo)
        QVERIFY2(fifo->Stop(), "the sign-in waited on the FIFO");
    if (reason.isEmpty()) {
        // A trusted store shows the dialog with no box before it, and the sign-in succeeds.
        QCOMPARE(out.shown, QStringList{QStringLiteral("dialog")});
        QCOMPARE(out.xReturn, QStringLiteral("OK"));
        return;
    }
    // The box names the file and the reason, before the dialog; then no one
    // signs in, not even with the right password.
    QCOMPARE(out.shown.size(), 2);
    QVERIFY2(out.shown[0].startsWith(QStringLiteral("box: ")), qPrintable(out.shown.join('|')));
    QVERIFY2(out.shown[0].contains(m_file + QStringLiteral(": ")), qPrintable(out.shown[0]));
    QVERIFY2(out.shown[0].contains(reason), qPrintable(out.shown[0]));
    QCOMPARE(out.shown[1], QStringLiteral("dialog"));
    // The right password still gives this status once the store has been refused.
    QCOMPARE(out.status, QStringLiteral("User Code Invalid"));
    QCOMPARE(out.xReturn, QStringLiteral("START"));
    // After a refused store the current store holds no admin.
    QVERIFY(TCredentialStore::Current().AdminUser().isEmpty());
}

// A temporary file that a killed password command left beside the store (it
// holds hashes) is removed by the next run, under the store's lock; other
// files beside the store stay.
void TestCredentials::leftoverOfAKilledWriterRemoved()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    // Both names sit beside the store and begin with ".users."; only the first, the leftover of a
    // killed writer, must go.
    const QString left = m_file.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/.users.x9Y8z7");
    const QString kept = m_file.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/.users.notes");
    for (const QString &name : {left, kept}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each file holds a hash line, as a leftover of a real write would.
        f.write("user=DORVEK:$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA\n");
    }
    QCOMPARE(Run({QStringLiteral("DORVEK"), QStringLiteral("--stdin")}, "ADMIN#1\n"), 0);
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(QFileInfo::exists(kept));
}

// A signal that ends the password command at its hidden prompt (Ctrl+C on the
// terminal, or a hang-up or termination) leaves the terminal's echo on.
void TestCredentials::interruptAtTheHiddenPromptRestoresEcho_data()
{
    // Ctrl+C is sent as the terminal's interrupt byte, so the terminal itself signals the command.
    // The other two rows send the signal with kill.
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("typed");   // what the user types, or nothing
    QTest::newRow("Ctrl+C at the first prompt") << int(SIGINT) << QByteArray("\x03");
    QTest::newRow("hang-up at the first prompt") << int(SIGHUP) << QByteArray();
    QTest::newRow("SIGTERM at the first prompt") << int(SIGTERM) << QByteArray();
}
void TestCredentials::interruptAtTheHiddenPromptRestoresEcho()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, typed);
    int master = -1;
    const QByteArray command = PASSWD_COMMAND;
    const QByteArray store = QFile::encodeName(m_file);
    // forkpty gives the child a new pseudo-terminal as its controlling terminal; the test reads
    // and writes it through master.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    // The child sets the store path and an offscreen platform, then runs the command with a code
    // but no --stdin, so it prompts on the terminal. _exit(127) ends the child if exec fails,
    // without running the test's code.
    if (child == 0) {
        ::setenv("VLRSVRREG_PASSWD_STORE", store.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(command.constData(), command.constData(), "NEWUSER", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // Wait for the prompt; the echo is off then.
    QByteArray shown;
    QDeadlineTimer deadline(20000);
    // The output is read in polls of 100 ms for at most 20 seconds. An end or an error on read
    // stops the wait early.
    while (!shown.contains("New password") && !deadline.hasExpired()) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            shown.append(buffer, n);
        }
    }
    QVERIFY2(shown.contains("New password"), shown.constData());
    termios during{};
    // The attributes read through master are those of the child's terminal; while the prompt
    // waits, echo must be off.
    QCOMPARE(::tcgetattr(master, &during), 0);
    QVERIFY((during.c_lflag & ECHO) == 0);
    if (typed.isEmpty())
        QCOMPARE(::kill(child, signal), 0);
    else
        QCOMPARE(::write(master, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
    int status = 0;
    // The child must have died of the very signal sent, not merely exited.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    termios after{};
    // Read before master is closed, since the terminal goes away with it.
    QCOMPARE(::tcgetattr(master, &after), 0);
    ::close(master);
    QVERIFY((after.c_lflag & ECHO) != 0);
    // An interrupted prompt must leave no store file behind.
    QVERIFY(!QFileInfo::exists(m_file));
}

// QtTest's main creates the application object and runs every private slot in order.
QTEST_MAIN(TestCredentials)
#include "tst_credentials.moc"
