#!/usr/bin/python3
"""Writes the figures of one run_all.sh run into RESULTS.md.

  report.py RESULTS_MD --run RUN1_JSONL [--run RUN2_JSONL ...] --tree LABEL=DESCRIPTION ...
            [--faults LINE ...] [--cpus "client C, server S, X server X"]

Each RUN_JSONL holds one record per comparison of one run (runner.py
--results); the runs are shown side by side, with the load through each,
and each goal is read on the median of the runs whose load counts. The
block between <!-- bench:start --> and <!-- bench:end --> of RESULTS_MD is
replaced by the tables of this run, and, when fault lines are given, the
block between <!-- faults:start --> and <!-- faults:end --> by their counts:
each line as the fault test prints it, "fault run: k=v ..." (the link dropped
in the middle of batches), "fault run (drop at WHERE): k=v ..." (the link
broken at one point of the transaction) or "fault run (kill in flight): k=v
..." (programs killed with a batch in flight), one table each.
"""

import argparse
import datetime
import json
import os
import re
import subprocess


FAULT_NAMES = {
    "rounds": "Rounds (a good batch and a batch dropped part-way each)",
    "good_committed": "Good batches committed",
    "good_rows": "Good rows present / sent",
    "lost": "Good rows lost",
    "dropped_batches": "Dropped batches",
    "reported": "Dropped batches reported as failed",
    "rolled_back": "Dropped batches rolled back or never applied",
    "in_file": "Dropped batches found whole in their failed-batch file",
    "failed_rows_left": "Rows of dropped batches left in the database",
    "reconnected": "Reconnects after a drop that succeeded",
    "reports": "Error reports shown (and closed by the run)",
}

# The counts of a run that breaks the link at one point of the transaction.
DROP_AT_NAMES = {
    "rounds": "Rounds (a good batch and a batch whose link breaks each)",
    "raised": "Broken batches that raised to the caller",
    "reports": "Error reports shown (and closed by the run)",
    "in_file": "Broken batches found whole in their failed-batch file",
    "committed": "Broken batches committed whole on the server",
    "partial": "Broken batches applied in part",
    "lost": "Broken batches neither committed nor in their file",
    "good_committed": "Good batches committed",
    "good_rows": "Good rows present / sent",
    "reconnected": "Reconnects after a break that succeeded",
}

# The counts of the run that kills programs with a batch in flight.
KILL_NAMES = {
    "rounds": "Rounds (a program killed with its batch in flight each)",
    "window_us": "Measured window from the batch's record to its commit reaching the server (µs)",
    "kill_within_us": "Kills at a random moment within this many µs of the record (µs)",
    "committed": "Killed batches committed whole on the server",
    "in_file": "Killed batches found whole in their failed-batch file after the next start",
    "both": "Killed batches committed and in their file (killed while the commit's answer was held)",
    "partial": "Killed batches applied in part",
    "lost": "Killed batches neither committed nor in their file",
    "kept_at_start": "Starts that said they kept a batch",
    "records_left": "Records left after the starts",
    "killed_after_none": "Killed before the begin request reached the server",
    "killed_after_begin": "Killed after the begin request",
    "killed_after_batch": "Killed after the batch reached the server",
    "killed_after_commit": "Killed after the commit reached the server (answer held)",
}

FAULT_LINE = re.compile(r"^fault run(?: \(([^)]*)\))?:\s*(.*)$")


def fault_tables(lines):
    """The tables of the fault lines, the run in the middle of batches first."""
    tables = []
    for line in lines:
        m = FAULT_LINE.match(line.strip())
        where, counts = (m.group(1), m.group(2)) if m else (None, line)
        values = dict(kv.split("=", 1) for kv in counts.split() if "=" in kv)
        if where is None:
            title, names = "Link dropped in the middle of batches", FAULT_NAMES
        elif where == "kill in flight":
            title, names = "Programs killed with a batch in flight", KILL_NAMES
        else:
            title, names = "Link broken at: %s" % where.replace("drop at ", ""), DROP_AT_NAMES
        rows = ["**%s**" % title, "", "| Count | Value |", "|---|---|"]
        rows += ["| %s | %s |" % (names.get(k, k), v) for k, v in values.items()]
        tables.append((where is not None, rows))
    tables.sort(key=lambda t: t[0])
    return [row for _, rows in tables for row in rows + [""]]


def machine():
    model = "?"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    mem_kb = int(re.search(r"MemTotal:\s+(\d+)", open("/proc/meminfo").read()).group(1))
    kernel = subprocess.run(["uname", "-sr"], capture_output=True, text=True).stdout.strip()
    return "nproc %s, %s, %.1f GiB memory, %s" % (os.cpu_count(), model, mem_kb / 1048576, kernel)


def fmt(v):
    if v >= 1000:
        return "%.0f" % v
    if v >= 100:
        return "%.1f" % v
    if v >= 10:
        return "%.2f" % v
    return "%.3f" % v


def spread(s, digits=2):
    return "%.*f (%.*f–%.*f)" % (digits, s["median"], digits, s["min"], digits, s["max"])


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def mark(record):
    """A run's cell is marked when its load was above the bound."""
    return "" if record.get("counts", True) else " †"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--run", action="append", required=True, help="the records of one run (runner.py --results)")
    p.add_argument("--tree", action="append", default=[])
    p.add_argument("--faults", action="append", default=[])
    p.add_argument("--cpus", default="")
    args = p.parse_args()

    runs = [[json.loads(line) for line in open(path) if line.strip()] for path in args.run]
    names = []
    for records in runs:
        for r in records:
            if r["name"] not in names:
                names.append(r["name"])
    # by_name[name] = the record of that comparison in each run (None where missing)
    by_name = {n: [next((r for r in records if r["name"] == n), None) for records in runs] for n in names}
    trees = [t.partition("=")[::2] for t in args.tree]
    date = datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC")
    all_records = [r for records in runs for r in records]
    rounds = sorted({r["rounds"] for r in all_records})
    products = []
    for r in all_records:
        for label in r["products"]:
            if label not in products:
                products.append(label)
    nruns = len(runs)
    run_heads = " | ".join("run %d" % (i + 1) for i in range(nruns))

    out = ["Run of %s on %s; %d run(s) of %s round(s) per comparison%s." % (
        date, machine(), nruns, "/".join(str(n) for n in rounds), "; CPUs: " + args.cpus if args.cpus else "")]
    out.append("")
    out += ["- %s: %s" % (label, desc) for label, desc in trees]
    out.append("")

    # The load through each run.
    out.append("**Load** (one-minute load average sampled each second through each comparison: median / max "
               "per CPU; † = above the bound, the run does not count)")
    out.append("")
    out.append("| Comparison | %s |" % run_heads)
    out.append("|---|%s" % ("---|" * nruns))
    for n in names:
        cells = []
        for r in by_name[n]:
            if r is None or "load" not in r:
                cells.append("")
                continue
            cpus = r["load"]["cpus"]
            cells.append("%.2f / %.2f%s" % (r["load"]["median"] / cpus, r["load"]["max"] / cpus, mark(r)))
        out.append("| %s | %s |" % (n, " | ".join(cells)))
    out.append("")

    # Goals: each run's median per-round ratio, and the median of the runs that count.
    out.append("**Goals** (median of the per-round ratio of the utility to the floor in each run; the goal is "
               "read on the median of the runs that count)")
    out.append("")
    out.append("| Comparison | Figure | Floor | Tree | %s | Median of runs | Goal |" % run_heads)
    out.append("|---|---|---|---|%s---|---|" % ("---|" * nruns))
    for n in names:
        first = next(r for r in by_name[n] if r)
        for g in first["goals"]:
            for label in products:
                if label not in first["products"]:
                    continue
                cells, counted = [], []
                for r in by_name[n]:
                    q = r and r["ratios"].get(label, {}).get(g["floor"], {}).get(g["metric"])
                    if not q:
                        cells.append("")
                        continue
                    cells.append("%.2f%s" % (q["median"], mark(r)))
                    if r.get("counts", True):
                        counted.append(q["median"])
                if counted:
                    m = median(counted)
                    verdict = "met" if m <= g["limit"] else "missed by %.0f%%" % ((m / g["limit"] - 1) * 100)
                    whole = "%.2f" % m
                else:
                    verdict, whole = "no run counts", ""
                out.append("| %s | %s | %s | %s | %s | %s | ≤ %g: %s |" % (
                    n, g["metric"], g["floor"], label, " | ".join(cells), whole, g["limit"], verdict))
        if n == "connect":
            for label in products:
                cells = []
                for r in by_name[n]:
                    f = r and r["commands"].get(label, {}).get("figures", {})
                    if not f or not f.get("srv_logins", {}).get("median"):
                        cells.append("")
                        continue
                    cells.append("%.1f" % (f["srv_exchanges"]["median"] / f["srv_logins"]["median"]))
                out.append("| connect | exchanges per connect | (server record) | %s | %s | | 1 |" % (
                    label, " | ".join(cells)))
    out.append("")

    # Every figure compared, for every command: each run's median (min–max).
    out.append("**Figures** (each run: median (min–max) over its rounds; ratio = median per-round ratio to each floor)")
    out.append("")
    out.append("| Comparison | Figure | Command | %s |" % run_heads)
    out.append("|---|---|---|%s" % ("---|" * nruns))
    for n in names:
        first = next(r for r in by_name[n] if r)
        for m in first["metrics"]:
            for label in first["commands"]:
                cells = []
                for r in by_name[n]:
                    c = r and r["commands"].get(label)
                    if not c or m not in c["figures"]:
                        cells.append("")
                        continue
                    f = c["figures"][m]
                    cell = "%s (%s–%s)" % (fmt(f["median"]), fmt(f["min"]), fmt(f["max"]))
                    if label in r["products"]:
                        ratios = ["/%s %.2f" % (fl, r["ratios"][label][fl][m]["median"]) for fl in r["floors"]
                                  if r["ratios"][label].get(fl, {}).get(m)]
                        if ratios:
                            cell += "; " + ", ".join(ratios)
                    cells.append(cell)
                if any(cells):
                    out.append("| %s | %s | %s | %s |" % (n, m, label, " | ".join(cells)))
    out.append("")

    # The trees against each other, round by round.
    if len(products) > 1:
        out.append("**Before/after** (median per-round ratio of the later tree to the earlier one, each run)")
        out.append("")
        out.append("| Comparison | Figure | Trees | %s | Median of runs |" % run_heads)
        out.append("|---|---|---|%s---|" % ("---|" * nruns))
        for n in names:
            first = next(r for r in by_name[n] if r)
            ps = [p for p in products if p in first["products"]]
            for i in range(1, len(ps)):
                for m in first["metrics"]:
                    cells, counted = [], []
                    for r in by_name[n]:
                        q = r and r["ratios"].get(ps[i], {}).get(ps[0], {}).get(m)
                        if not q:
                            cells.append("")
                            continue
                        cells.append("%.3f%s" % (q["median"], mark(r)))
                        if r.get("counts", True):
                            counted.append(q["median"])
                    if any(cells):
                        out.append("| %s | %s | %s / %s | %s | %s |" % (
                            n, m, ps[i], ps[0], " | ".join(cells), "%.3f" % median(counted) if counted else ""))
        out.append("")

    # What the test server recorded (the first run that has the comparison).
    served = [next(r for r in by_name[n] if r) for n in names]
    served = [r for r in served if any("srv_logins" in c["figures"] for c in r["commands"].values())]
    if served:
        out.append("**Test server's record** (run 1, medians per run; exchanges per connect = (logins + requests) / "
                   "logins; round trips of a batch = requests after the client's mark)")
        out.append("")
        out.append("| Comparison | Command | Logins | Requests | Exchanges per connect | Round trips of the batch |")
        out.append("|---|---|---|---|---|---|")
        for r in served:
            for label, c in r["commands"].items():
                f = c["figures"]
                logins = f["srv_logins"]["median"]
                per = "%.1f" % (f["srv_exchanges"]["median"] / logins) if logins else ""
                after = "%g" % f["srv_requests_after_mark"]["median"] if "srv_requests_after_mark" in f else ""
                out.append("| %s | %s | %g | %g | %s | %s |" % (r["name"], label, logins, f["srv_requests"]["median"],
                                                              per, after))
        out.append("")

    # The other figures each program printed or the runner measured.
    out.append("**Other figures** (median of each run's medians)")
    out.append("")
    out.append("| Comparison | Command | Figures |")
    out.append("|---|---|---|")
    for n in names:
        first = next(r for r in by_name[n] if r)
        for label in first["commands"]:
            keys = sorted({k for r in by_name[n] if r and label in r["commands"]
                           for k in r["commands"][label]["figures"]})
            items = []
            for k in keys:
                if k in first["metrics"] or k.startswith("srv_") or k == "mark_ms":
                    continue
                vals = [r["commands"][label]["figures"][k]["median"] for r in by_name[n]
                        if r and label in r["commands"] and k in r["commands"][label]["figures"]]
                items.append("%s %s" % (k, fmt(median(vals))))
            out.append("| %s | %s | %s |" % (n, label, ", ".join(items)))

    text = open(args.out).read() if os.path.exists(args.out) else ""

    def replace(section, body):
        nonlocal text
        start, end = "<!-- %s:start -->" % section, "<!-- %s:end -->" % section
        block = "%s\n%s\n%s" % (start, body, end)
        if start in text:
            text = re.sub(re.escape(start) + ".*?" + re.escape(end), lambda m: block, text, flags=re.S)
        else:
            text += "\n" + block + "\n"

    replace("bench", "\n".join(out))
    if args.faults:
        rows = ["Run of %s on %s." % (date, machine()), ""] + fault_tables(args.faults)
        replace("faults", "\n".join(rows).rstrip())
    open(args.out, "w").write(text)


if __name__ == "__main__":
    main()
