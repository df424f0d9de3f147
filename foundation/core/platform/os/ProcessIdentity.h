#pragma once
// Which process is which, robustly enough to tell a process that has ended
// from a later one that took over its id: the id together with the boot the
// process ran in and the moment it started.
#include <QString>

struct TProcessIdentity {
    QString Boot;        // a short mark of the system's boot, empty when unknown
    qint64 Pid = 0;
    quint64 Start = 0;   // start time in clock ticks since boot
};

// This process.
const TProcessIdentity &ThisProcess();

// False only when the process is surely gone: another boot, no process with
// its id, or one that started at another moment. A process that cannot be
// examined counts as running.
bool ProcessRunning(const TProcessIdentity &process);
