#include "platform/os/ProcessIdentity.h"

#include "platform/os/FileAccess.h"

#include <QByteArrayList>

#include <cerrno>
#include <signal.h>
#include <unistd.h>

namespace {

QString ReadBootMark()
{
    const TFileContents boot = ReadRegularFile(QStringLiteral("/proc/sys/kernel/random/boot_id"), 64, true);
    if (!boot.Ok)
        return QString();
    QString mark;
    for (char c : boot.Bytes) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            mark += QLatin1Char(c);
        if (mark.size() == 8)
            break;
    }
    return mark;
}

// Field 22 of /proc/<pid>/stat, the start time; false when it cannot be read.
// A process that has ended and waits only to be reaped has none.
bool ReadStartTime(qint64 pid, quint64 *start, bool *ended = nullptr)
{
    const TFileContents stat = ReadRegularFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096, true);
    if (!stat.Ok)
        return false;
    // The command name in field 2 is in parentheses and may hold blanks.
    const qsizetype close = stat.Bytes.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.Bytes.mid(close + 2).split(' ');
    // Field 3 (the state) is the first after the name; field 22 is the 20th.
    if (fields.size() < 20)
        return false;
    if (ended)
        *ended = fields.at(0) == "Z" || fields.at(0) == "X";
    bool ok = false;
    *start = fields.at(19).toULongLong(&ok);
    return ok;
}

} // namespace

const TProcessIdentity &ThisProcess()
{
    static const TProcessIdentity self = [] {
        TProcessIdentity p;
        p.Boot = ReadBootMark();
        p.Pid = ::getpid();
        ReadStartTime(p.Pid, &p.Start);
        return p;
    }();
    return self;
}

bool ProcessRunning(const TProcessIdentity &process)
{
    const TProcessIdentity &self = ThisProcess();
    if (!process.Boot.isEmpty() && !self.Boot.isEmpty() && process.Boot != self.Boot)
        return false;
    if (process.Pid <= 0)
        return true;
    quint64 start = 0;
    bool ended = false;
    if (ReadStartTime(process.Pid, &start, &ended))
        return start == process.Start && !ended;
    // Not readable (gone, or hidden from this user): ask the kernel.
    return !(::kill(pid_t(process.Pid), 0) != 0 && errno == ESRCH);
}
