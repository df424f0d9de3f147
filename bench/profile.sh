#!/usr/bin/env bash
# Where the utility's time goes: one of its benchmark programs under the
# conditions of its comparison (pinned, own test server and X server, the
# same store and settings), run RUNS times (default 5) under perf, and the
# report of all runs together by library and function.
#
#   bench/profile.sh startup|connected|connect|batch [COUNT] [PRODUCT_DIR]
#
# COUNT is the batch size (default 100000); PRODUCT_DIR the folder holding
# bench_vlrSvrReg and bench_db (default: this tree's build). The report goes
# to standard output; perf's data files stay in PROFILE_DIR (default
# build/bench-profile) for perf report's other views.
source "$(dirname "$0")/common.sh"
what=${1:-}
count=${2:-100000}
dir=${3:-$FLOORS}
RUNS=${RUNS:-5}
out=${PROFILE_DIR:-$BUILD_DIR/bench-profile}
mkdir -p "$out"
bash "$ROOT/scripts/install-deps.sh" linux-perf
bench_build
bench_config_home

case $what in
  startup)
    bench_display
    export BENCH_PROBE=startup
    cmd=("$dir/bench_vlrSvrReg") ;;
  connected)
    bench_display
    bench_server
    bench_signin_and_settings "$FLOORS"
    export BENCH_PROBE=connected BENCH_TARGET_WINDOW=TfrmVSR000
    cmd=("$dir/bench_vlrSvrReg") ;;
  connect)
    bench_server
    export QT_QPA_PLATFORM=offscreen
    cmd=("$dir/bench_db" connect "$SRV_HOST" "$SRV_USER" "$SRV_PASSWORD" VLRTEST) ;;
  batch)
    bench_server
    export QT_QPA_PLATFORM=offscreen
    echo "CREATE DATABASE [BENCH] ;" | isql_run master >/dev/null
    echo "CREATE TABLE [T] ([Id] INT NOT NULL PRIMARY KEY, [Name] NVARCHAR(40)) ;" | isql_run BENCH >/dev/null
    cmd=("$dir/bench_db" batch "$SRV_HOST" "$SRV_USER" "$SRV_PASSWORD" BENCH "$count") ;;
  *)
    echo "usage: $0 startup|connected|connect|batch [COUNT] [PRODUCT_DIR]" >&2
    exit 2 ;;
esac

files=()
for i in $(seq "$RUNS"); do
  [ "$what" = batch ] && echo "DELETE FROM [T] ;" | isql_run BENCH >/dev/null
  f=$out/$what-$i.data
  perf record -q -F 10000 -g -o "$f" -- taskset -c "$BENCH_CLIENT_CPU" "${cmd[@]}" >&2
  files+=("$f")
done
for f in "${files[@]}"; do
  perf report -i "$f" --no-children --sort dso,sym --stdio -g none --percent-limit 0.5 2>/dev/null |
    sed -n 's/^ *\([0-9.]*\)%  *\(.*\)$/\1 \2/p'
done | python3 -c '
import collections, sys
runs = int(sys.argv[1])
total = collections.Counter()
for line in sys.stdin:
    share, rest = line.split(" ", 1)
    total[" ".join(rest.split())] += float(share) / runs
print("%% of samples (mean of %d runs), by library and function:" % runs)
for key, share in total.most_common(40):
    print("%6.2f  %s" % (share, key))
' "$RUNS"
echo "perf data: ${files[*]}"
