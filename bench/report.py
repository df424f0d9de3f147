#!/usr/bin/python3
"""Writes the figures of one run_all.sh run into RESULTS.md.

  report.py RESULTS_JSONL RESULTS_MD --tree LABEL=DESCRIPTION ... [--faults LINE ...]
            [--cpus "client C, server S, X server X"]

RESULTS_JSONL holds one record per comparison (runner.py --results). The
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


def figure_spread(s):
    return "%s (%s–%s)" % (fmt(s["median"]), fmt(s["min"]), fmt(s["max"]))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("results")
    p.add_argument("out")
    p.add_argument("--tree", action="append", default=[])
    p.add_argument("--faults", action="append", default=[])
    p.add_argument("--cpus", default="")
    args = p.parse_args()

    records = [json.loads(line) for line in open(args.results) if line.strip()]
    trees = [t.partition("=")[::2] for t in args.tree]
    date = datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC")
    rounds = sorted({r["rounds"] for r in records})
    products = []
    for r in records:
        for label in r["products"]:
            if label not in products:
                products.append(label)

    out = ["Run of %s on %s; %s round(s) per comparison%s." % (
        date, machine(), "/".join(str(n) for n in rounds), "; CPUs: " + args.cpus if args.cpus else "")]
    out.append("")
    out += ["- %s: %s" % (label, desc) for label, desc in trees]
    out.append("")

    # Goals: the median per-round ratio, with its minimum and maximum.
    out.append("**Goals** (per-round ratio of the utility to the floor: median (min–max))")
    out.append("")
    out.append("| Comparison | Figure | Floor | %s | Goal |" % " | ".join(products))
    out.append("|---|---|---|%s---|" % ("---|" * len(products)))
    for r in records:
        for g in r["goals"]:
            cells, verdicts = [], []
            for label in products:
                if label not in r["products"]:
                    cells.append("")
                    continue
                q = r["ratios"][label][g["floor"]][g["metric"]]
                cells.append(spread(q))
                verdicts.append("%s %s" % (label, "met" if q["median"] <= g["limit"] else
                                           "missed by %.0f%%" % ((q["median"] / g["limit"] - 1) * 100)))
            out.append("| %s | %s | %s | %s | ≤ %g: %s |" % (r["name"], g["metric"], g["floor"], " | ".join(cells),
                                                         g["limit"], "; ".join(verdicts)))
        if r["name"] == "connect":
            # One exchange, the login, per connect.
            cells, verdicts = [], []
            for label in products:
                f = r["commands"].get(label, {}).get("figures", {})
                if "srv_logins" not in f or not f["srv_logins"]["median"]:
                    cells.append("")
                    continue
                per = f["srv_exchanges"]["median"] / f["srv_logins"]["median"]
                cells.append("%.1f" % per)
                verdicts.append("%s %s" % (label, "met" if per <= 1 else "missed"))
            out.append("| connect | exchanges per connect | (server record) | %s | 1: %s |" % (
                " | ".join(cells), "; ".join(verdicts)))
    out.append("")

    # Every figure compared, for every command: median (min–max).
    out.append("**Figures** (median (min–max) over the rounds)")
    out.append("")
    out.append("| Comparison | Figure | Command | Value | Ratio to each floor |")
    out.append("|---|---|---|---|---|")
    for r in records:
        for m in r["metrics"]:
            for label, c in r["commands"].items():
                ratios = ""
                if label in r["products"]:
                    ratios = "; ".join("/%s %s" % (f, spread(r["ratios"][label][f][m])) for f in r["floors"])
                out.append("| %s | %s | %s | %s | %s |" % (r["name"], m, label, figure_spread(c["figures"][m]), ratios))
    out.append("")

    # The trees against each other, round by round.
    if len(products) > 1:
        out.append("**Before/after** (per-round ratio of the later tree to the earlier one)")
        out.append("")
        out.append("| Comparison | Figure | Trees | Ratio median (min–max) |")
        out.append("|---|---|---|---|")
        for r in records:
            ps = [p for p in products if p in r["products"]]
            for i in range(1, len(ps)):
                for m in r["metrics"]:
                    q = r["ratios"][ps[i]][ps[0]][m]
                    out.append("| %s | %s | %s / %s | %s |" % (r["name"], m, ps[i], ps[0], spread(q, 3)))
        out.append("")

    # What the test server recorded.
    served = [r for r in records if any("srv_logins" in c["figures"] for c in r["commands"].values())]
    if served:
        out.append("**Test server's record** (medians per run; exchanges per connect = (logins + requests) / "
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
    out.append("**Other figures** (medians)")
    out.append("")
    out.append("| Comparison | Command | Figures |")
    out.append("|---|---|---|")
    for r in records:
        for label, c in r["commands"].items():
            f = c["figures"]
            text = ", ".join("%s %s" % (k, fmt(v["median"])) for k, v in sorted(f.items())
                             if k not in r["metrics"] and not k.startswith("srv_") and k != "mark_ms")
            out.append("| %s | %s | %s |" % (r["name"], label, text))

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
