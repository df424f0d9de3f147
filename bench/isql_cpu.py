#!/usr/bin/python3
"""The client CPU time of a batch sent by isql, taken from outside.

  isql_cpu.py --input FILE --count N [--cpu C] [--helper-cpu H] -- isql ARGS...

Starts isql on CPU C (default: the CPU this script was started on) with a
pipe as its standard input and moves itself to CPU H. Once isql has
connected it blocks reading its input: the CPU time of isql so far is read
then (the sum of its threads' run time in /proc/PID/task/*/schedstat, in
nanoseconds). The input file is written to the pipe, and once isql has
read all of it and blocks reading again (the batch has been sent and its
results read), its CPU time is read once more. The difference is the
window from after the connect to the end of the batch, the same window the
benchmark programs time in-process with getrusage. Prints
"bench: cpu_us=... cpu_us_per_stmt=... statements=N mark_ms=..." (mark_ms:
the local time of day once isql had connected, in milliseconds) and ends
with isql's exit code.
"""

import argparse
import datetime
import fcntl
import os
import struct
import subprocess
import sys
import termios
import threading
import time


def cpu_ns(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def reading_stdin(pid):
    """Whether the process sits in read(0, ...)."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except OSError:
        return False
    return len(fields) >= 2 and fields[0] == "0" and int(fields[1], 16) == 0


def pending(fd):
    buf = fcntl.ioctl(fd, termios.FIONREAD, struct.pack("i", 0))
    return struct.unpack("i", buf)[0]


def wait_until_blocked(proc, read_end, deadline):
    """Waits until the process blocks reading an empty pipe, twice in a row."""
    seen = 0
    while seen < 2:
        if proc.poll() is not None:
            sys.exit("isql_cpu: isql ended early with %d" % proc.returncode)
        if time.monotonic() > deadline:
            sys.exit("isql_cpu: isql did not come to read its input")
        if reading_stdin(proc.pid) and pending(read_end) == 0:
            seen += 1
        else:
            seen = 0
        time.sleep(0.0005)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--input", required=True)
    p.add_argument("--count", type=int, required=True)
    p.add_argument("--cpu", type=int)
    p.add_argument("--helper-cpu", type=int)
    p.add_argument("--timeout", type=float, default=600)
    p.add_argument("command", nargs=argparse.REMAINDER)
    args = p.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        sys.exit("isql_cpu: no command")
    cpu = args.cpu if args.cpu is not None else sorted(os.sched_getaffinity(0))[0]
    helper = args.helper_cpu
    if helper is None:
        others = [c for c in range(os.cpu_count()) if c != cpu]
        helper = others[0] if others else cpu
    os.sched_setaffinity(0, {helper})

    read_end, write_end = os.pipe()
    proc = subprocess.Popen(command, stdin=read_end, stdout=subprocess.DEVNULL,
                            preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    deadline = time.monotonic() + args.timeout
    wait_until_blocked(proc, read_end, deadline)
    now = datetime.datetime.now()
    mark = ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.microsecond // 1000
    start = cpu_ns(proc.pid)
    time.sleep(0.002)   # past the mark's millisecond before the batch starts

    data = open(args.input, "rb").read()
    done = threading.Event()

    def writer():
        view = memoryview(data)
        while view:
            n = os.write(write_end, view[:65536])
            view = view[n:]
        done.set()

    t = threading.Thread(target=writer, daemon=True)
    t.start()
    while not done.wait(0.001):
        if proc.poll() is not None:
            sys.exit("isql_cpu: isql ended during the batch with %d" % proc.returncode)
    wait_until_blocked(proc, read_end, deadline)
    end = cpu_ns(proc.pid)
    os.close(write_end)
    rc = proc.wait()
    os.close(read_end)
    if rc != 0:
        sys.exit("isql_cpu: isql ended with %d" % rc)
    us = (end - start) / 1e3
    print("bench: cpu_us=%.0f cpu_us_per_stmt=%.4f statements=%d mark_ms=%d" % (us, us / args.count, args.count, mark))


if __name__ == "__main__":
    main()
