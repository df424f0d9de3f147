#!/usr/bin/python3
"""Runs the commands of one comparison round by round and reports, for every
command, the figure it is compared by, and for every command against the
baseline (the first command) the per-round ratio's minimum, median and maximum.

  runner.py --name NAME --metric KEY[,KEY...] [--rounds N] [--warmup N]
            [--order alternate|random] [--cpu N] [--server-log FILE]
            [--prepare CMD] [--goal KEY<=X] [--results FILE] [--title TEXT]
            [--floors N] --cmd LABEL=COMMAND --cmd LABEL=COMMAND [--cmd ...]

The first N commands (--floors, default 1) are the floors; every other
command is compared with each floor and with each other. A goal KEY<=X holds
for the median ratio of KEY to the first floor, KEY/LABEL<=X to the floor
LABEL.

Each round runs every command once, in turn: with --order alternate the order
is reversed every other round (A,B then B,A), with --order random it is
shuffled each round (seeded, so a run can be repeated). The commands run
pinned to one CPU (--cpu, the same for all of them) and their own figures
are taken from the lines they print (on standard output or standard error)
that start with "bench:" followed by KEY=VALUE pairs. Besides those, the
runner measures for every run:

  wall_ms        from just before the process is started to its end
  cpu_ms         the process's CPU time (user + system, its children included)
  srv_logins     logins the test server recorded during the run (--server-log)
  srv_requests   requests after the logins: SQL batches, remote procedure
                 calls, transaction requests and attentions
  srv_exchanges  both together
  srv_requests_after_mark
                 the requests recorded after the time the command printed as
                 mark_ms (milliseconds since local midnight, the clock of the
                 server's record; the program waits past that millisecond
                 before it goes on): for a batch, those of the batch itself

While the comparison runs, a thread samples /proc/loadavg once a second;
the record keeps the one-minute load's minimum, median and maximum and the
number of CPUs ("load"). A comparison whose load went above --max-load per
CPU (default 1.0) is marked as not counting ("counts": false): its figures
are printed and kept, and run_all.sh's report leaves it out of the goals.

BENCH_T0_NS in each command's environment is CLOCK_MONOTONIC in nanoseconds
just before the start, so that a program can report the time from its own
start to a point of its choosing. BENCH_CLIENT_CPU is the CPU it runs on.

A command runs without a shell unless it is written "sh: ..."; leading
NAME=VALUE words set its environment, as in a shell. A command that fails,
or runs longer than --timeout seconds, ends the run with its output. --prepare runs (unpinned, untimed)
before every command of every round, for example to empty a table.
"""

import argparse
import json
import os
import random
import re
import shlex
import signal
import statistics
import subprocess
import sys
import threading
import time

BUILTIN = ("wall_ms", "cpu_ms", "srv_logins", "srv_requests", "srv_exchanges")
LOG_LINE = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d{3}) spid (\d+): (login|batch|rpc|transaction request|attention)\b")


def parse_figures(text):
    figures = {}
    for line in text.splitlines():
        line = line.strip()
        if not line.startswith("bench:"):
            continue
        for item in line[len("bench:"):].split():
            if "=" in item:
                key, value = item.split("=", 1)
                try:
                    figures[key] = float(value)
                except ValueError:
                    pass
    return figures


def server_counts(path, offset, mark):
    """Counts the exchanges recorded in the server's log from offset on."""
    logins = requests = after = 0
    with open(path, "rb") as f:
        f.seek(offset)
        for raw in f:
            m = LOG_LINE.match(raw[:200].decode("utf-8", "replace"))
            if not m:
                continue
            if m.group(6) == "login":
                logins += 1
                continue
            requests += 1
            h, mi, sec, ms = (int(g) for g in m.groups()[:4])
            if mark is not None and ((h * 60 + mi) * 60 + sec) * 1000 + ms > mark:
                after += 1
    counts = {"srv_logins": logins, "srv_requests": requests, "srv_exchanges": logins + requests}
    if mark is not None:
        counts["srv_requests_after_mark"] = after
    return counts


def log_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")


def run_once(command, cpu, server_log, timeout):
    env = dict(os.environ)
    env["BENCH_CLIENT_CPU"] = str(cpu)
    if command.startswith("sh:"):
        argv = ["bash", "-c", command[3:].strip()]
    else:
        argv = shlex.split(command)
        while argv and ASSIGNMENT.match(argv[0]):
            name, _, value = argv.pop(0).partition("=")
            env[name] = value

    def pin():
        os.sched_setaffinity(0, {cpu})

    offset = log_size(server_log) if server_log else 0
    out_path = "/tmp/bench-runner-%d.out" % os.getpid()
    with open(out_path, "w+b") as out:
        t0 = time.monotonic_ns()
        env["BENCH_T0_NS"] = str(t0)
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                env=env, preexec_fn=pin)
        timed_out = []

        def expire(*_):
            timed_out.append(True)
            proc.kill()

        signal.signal(signal.SIGALRM, expire)
        signal.alarm(int(timeout))
        _, status, usage = os.wait4(proc.pid, 0)
        signal.alarm(0)
        t1 = time.monotonic_ns()
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    os.unlink(out_path)
    if timed_out:
        sys.exit("runner: %r did not end within %g s:\n%s" % (command, timeout, text[-4000:]))
    if proc.returncode != 0:
        sys.exit("runner: %r ended with %d:\n%s" % (command, proc.returncode, text[-4000:]))
    figures = parse_figures(text)
    figures["wall_ms"] = (t1 - t0) / 1e6
    figures["cpu_ms"] = (usage.ru_utime + usage.ru_stime) * 1e3
    if server_log:
        time.sleep(0.02)   # the server writes its log line after it answers
        figures.update(server_counts(server_log, offset, figures.get("mark_ms")))
    return figures


class LoadSampler(threading.Thread):
    """Samples the one-minute load average once a second until stopped."""

    def __init__(self):
        super().__init__(daemon=True)
        self.samples = []
        self.done = threading.Event()

    def sample(self):
        with open("/proc/loadavg") as f:
            self.samples.append(float(f.read().split()[0]))

    def run(self):
        while True:
            self.sample()
            if self.done.wait(1.0):
                break

    def stop(self):
        self.done.set()
        self.join()
        self.sample()
        return self.samples


def summary(values):
    return {"min": min(values), "median": statistics.median(values), "max": max(values)}


def ratio_summary(a_runs, b_runs, metric):
    ratios = [a[metric] / b[metric] for a, b in zip(a_runs, b_runs) if metric in a and b.get(metric)]
    return summary(ratios) if ratios else None


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--name", required=True)
    p.add_argument("--title", default="")
    p.add_argument("--metric", required=True, help="figures to compare, the first one leads")
    p.add_argument("--rounds", type=int, default=20)
    p.add_argument("--warmup", type=int, default=2)
    p.add_argument("--order", choices=("alternate", "random"), default="alternate")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--cpu", type=int, default=int(os.environ.get("BENCH_CLIENT_CPU", os.cpu_count() - 1)))
    p.add_argument("--own-cpu", type=int, default=os.environ.get("BENCH_SPARE_CPU"),
                   help="the CPU of the runner itself")
    p.add_argument("--timeout", type=float, default=600)
    p.add_argument("--server-log")
    p.add_argument("--prepare")
    p.add_argument("--floors", type=int, default=1)
    p.add_argument("--goal", action="append", default=[], help="KEY[/FLOOR]<=X")
    p.add_argument("--note", default="")
    p.add_argument("--max-load", type=float, default=1.0, help="the most load per CPU for a run that counts")
    p.add_argument("--results")
    p.add_argument("--cmd", action="append", required=True, help="LABEL=COMMAND")
    args = p.parse_args()

    if args.own_cpu is not None:
        os.sched_setaffinity(0, {int(args.own_cpu)})
    commands = []
    for item in args.cmd:
        label, _, command = item.partition("=")
        if not command:
            sys.exit("runner: --cmd wants LABEL=COMMAND, got %r" % item)
        commands.append((label, command))
    if len(commands) < 2 or not 1 <= args.floors < len(commands):
        sys.exit("runner: a comparison needs a floor and at least one command to compare with it")
    floors = [label for label, _ in commands[:args.floors]]
    products = [label for label, _ in commands[args.floors:]]
    metrics = [m for m in args.metric.split(",") if m]
    rng = random.Random(args.seed)

    values = {label: [] for label, _ in commands}   # per round: the figures of that run
    total = args.warmup + args.rounds
    sampler = LoadSampler()
    sampler.start()
    for r in range(total):
        order = list(commands)
        if args.order == "random":
            rng.shuffle(order)
        elif r % 2 == 1:
            order.reverse()
        for label, command in order:
            if args.prepare:
                subprocess.run(["bash", "-c", args.prepare], check=True, stdout=subprocess.DEVNULL)
            figures = run_once(command, args.cpu, args.server_log, args.timeout)
            # The first figure is wanted of every command; the others only of
            # those that print them (isql has no peak memory of its own).
            if metrics[0] not in figures:
                sys.exit("runner: %s printed no %s" % (label, metrics[0]))
            if r >= args.warmup:
                values[label].append(figures)
        state = "warm-up" if r < args.warmup else "round %d/%d" % (r - args.warmup + 1, args.rounds)
        print("  %s %s: %s" % (args.name, state, "  ".join(
            "%s %.6g" % (label, values[label][-1][metrics[0]]) if r >= args.warmup else label
            for label, _ in commands)), file=sys.stderr, flush=True)

    loads = sampler.stop()
    ncpu = os.cpu_count()
    load = dict(summary(loads), cpus=ncpu)
    counts = load["max"] <= args.max_load * ncpu
    record = {"name": args.name, "title": args.title, "note": args.note, "metrics": metrics,
              "rounds": args.rounds, "order": args.order, "cpu": args.cpu, "floors": floors,
              "products": products, "commands": {}, "ratios": {}, "goals": [],
              "load": load, "max_load_per_cpu": args.max_load, "counts": counts}
    for label, command in commands:
        runs = values[label]
        keys = sorted(set().union(*[set(f) for f in runs]))
        record["commands"][label] = {
            "command": command,
            "figures": {k: summary([f[k] for f in runs if k in f]) for k in keys},
        }
    # Ratios: each command to each floor, and the commands to each other.
    for label in products:
        record["ratios"][label] = {other: {m: ratio_summary(values[label], values[other], m) for m in metrics}
                                   for other, _ in commands if other != label}
    for goal in args.goal:
        key, _, limit = goal.partition("<=")
        key, _, floor = key.partition("/")
        record["goals"].append({"metric": key, "floor": floor or floors[0], "limit": float(limit)})

    # The table of this comparison.
    print("%s%s: %d rounds (%s order, client CPU %d)" % (
        args.name, " - " + args.title if args.title else "", args.rounds, args.order, args.cpu))
    for m in metrics:
        for label, _ in commands:
            if m not in record["commands"][label]["figures"]:
                continue
            s = record["commands"][label]["figures"][m]
            print("  %-10s %-20s min %-10.6g median %-10.6g max %-10.6g" % (label, m, s["min"], s["median"], s["max"]))
        for label in products:
            for other, _ in commands:
                if other == label or (other in products and products.index(other) > products.index(label)):
                    continue
                q = record["ratios"][label][other][m]
                if q is None:
                    continue
                line = "  %-10s %-20s / %-8s ratio min %.3f median %.3f max %.3f" % (
                    label, m, other, q["min"], q["median"], q["max"])
                for g in record["goals"]:
                    if g["metric"] == m and g["floor"] == other:
                        line += "  (goal <= %g: %s)" % (g["limit"], "met" if q["median"] <= g["limit"] else "NOT met")
                print(line)
    print("  load (1 min) min %.2f median %.2f max %.2f on %d CPUs: %s" % (
        load["min"], load["median"], load["max"], ncpu,
        "counts" if counts else "does NOT count (above %g per CPU)" % args.max_load))
    if args.server_log:
        for label, _ in commands:
            f = record["commands"][label]["figures"]
            line = "  %-10s server record: %g logins, %g requests" % (
                label, f["srv_logins"]["median"], f["srv_requests"]["median"])
            if "srv_requests_after_mark" in f:
                line += ", %g of them after the mark" % f["srv_requests_after_mark"]["median"]
            print(line + " (medians)")
    if args.results:
        with open(args.results, "a") as f:
            f.write(json.dumps(record) + "\n")


if __name__ == "__main__":
    main()
