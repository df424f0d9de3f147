#!/usr/bin/env bash
# Runs every comparison (start-up, start to the connected main window,
# connect road, batch, a failed batch of many messages, memory) and the
# fault run, and writes their figures, with the machine, the date and the
# commits, into bench/RESULTS.md.
#
#   bench/run_all.sh [--before REF] [--tree LABEL=REF]... [--rounds N] [--runs N]
#                    [--only "startup connected connect f9 batch messages memory"]
#                    [--no-faults] [--no-write]
#
# --runs N (default 1) runs every comparison N times, one whole pass after
# the other, each a run of its own (its own test server, X server and load
# record); RESULTS.md shows the runs side by side, and each goal is read on
# the median of the runs that count (a run whose load went above 1.0 per
# CPU does not).
#
# The tree this script sits in is always measured; its label is "current",
# or "after" once an older tree is named. --before REF measures the commit REF
# as well, under the label "before" (--tree names one with a label of its
# own; several may be given). Each older tree is exported with git archive
# into $TREES_DIR/LABEL/src (default: $BUILD_DIR/bench-trees), this tree's
# bench/ is put in place of its own, and it is built in
# $TREES_DIR/LABEL/build: the same harness, probe and floors then run against
# that tree's foundation and shell. The floors, the test server and the
# runner always come from this tree, and every comparison runs all trees'
# programs in the same rounds.
#
# ROUNDS (default 20) and the CPU settings of common.sh apply; BENCH_RESULTS_DIR
# keeps each run's records (run-N.jsonl) for report.py. --no-write
# prints the figures without touching RESULTS.md (for trying the scripts
# out); so does a run of fewer than 20 rounds.
set -euo pipefail
BENCH_DIR=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$BENCH_DIR/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
TREES_DIR=${TREES_DIR:-$BUILD_DIR/bench-trees}
export ROUNDS=${ROUNDS:-20}
only="startup connected connect f9 batch messages memory"
runs=1
trees=()
faults=1
write=1
while (($#)); do
  case $1 in
    --before) trees+=("before=$2"); shift 2 ;;
    --tree) trees+=("$2"); shift 2 ;;
    --rounds) ROUNDS=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --no-faults) faults=0; shift ;;
    --no-write) write=0; shift ;;
    *) echo "usage: $0 [--before REF] [--tree LABEL=REF]... [--rounds N] [--runs N] [--only LIST] [--no-faults] [--no-write]" >&2
       exit 2 ;;
  esac
done
if [ "$ROUNDS" -lt 20 ] && [ "$write" = 1 ]; then
  echo "fewer than 20 rounds: the figures are printed, RESULTS.md is left as it is" >&2
  write=0
fi

source "$BENCH_DIR/cpus.sh"
bash "$ROOT/scripts/install-deps.sh"
jobs=${BENCH_JOBS:-4}

# This tree.
(cd "$ROOT" && cmake --preset default -B "$BUILD_DIR" -DBUILD_BENCHMARKS=ON >/dev/null)
cmake --build "$BUILD_DIR" -j"$jobs" --target bench_bare bench_bare_odbc bench_odbc bench_odbc_qt bench_vlrSvrReg bench_db >/dev/null
head=$(git -C "$ROOT" rev-parse --short HEAD)
dirty=$(git -C "$ROOT" status --porcelain --untracked-files=no | grep -q . && echo " with uncommitted changes" || true)
current_label=current
((${#trees[@]})) && current_label=after
descriptions=("$current_label=$head$dirty ($(git -C "$ROOT" log -1 --format=%s HEAD | cut -c1-80))")

# The older trees, each with this tree's bench/.
products=""
for tree in "${trees[@]}"; do
  label=${tree%%=*} ref=${tree#*=}
  commit=$(git -C "$ROOT" rev-parse --verify "$ref^{commit}")
  dir=$TREES_DIR/$label
  if [ "$(cat "$dir/commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git -C "$ROOT" archive "$commit" | tar -x -C "$dir/src"
    echo "$commit" >"$dir/commit"
  fi
  rm -rf "$dir/src/bench"
  cp -r "$BENCH_DIR" "$dir/src/bench"
  echo "building $label ($commit)" >&2
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$dir/build" -j"$jobs" --target bench_vlrSvrReg bench_db >/dev/null
  products+="$label=$dir/build/bench "
  descriptions+=("$label=${commit:0:7} ($(git -C "$ROOT" log -1 --format=%s "$commit" | cut -c1-80)), built with this tree's bench/")
done
export PRODUCTS="$products$current_label=$BUILD_DIR/bench"
export BENCH_NO_BUILD=1

# Each run's records (JSON lines) stay in BENCH_RESULTS_DIR when it is given,
# so that a run cut short can still be read; otherwise they go with the run.
if [ -n "${BENCH_RESULTS_DIR:-}" ]; then
  RESULTS_DIR=$BENCH_RESULTS_DIR
  mkdir -p "$RESULTS_DIR"
else
  RESULTS_DIR=$(mktemp -d)
  trap 'rm -rf "$RESULTS_DIR"' EXIT
fi
run_args=()
for run in $(seq 1 "$runs"); do
  export BENCH_RESULTS=$RESULTS_DIR/run-$run.jsonl
  : >"$BENCH_RESULTS"
  run_args+=(--run "$BENCH_RESULTS")
  for name in $only; do
    echo "== run $run/$runs: $name (load now: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
    bash "$BENCH_DIR/$name.sh"
  done
done

# The fault run is a test of the suite (tests/faults); run it on its own.
# It prints one line of counts per run: "fault run: ..." for the link dropped
# in the middle of batches, "fault run (drop at ...): ..." for each point of
# the transaction where the link breaks, "fault run (kill in flight): ..." for
# the programs killed with a batch in flight.
fault_args=()
if [ "$faults" = 1 ]; then
  cmake --build "$BUILD_DIR" -j"$jobs" --target faults_run >/dev/null
  fault_lines=$(cd "$BUILD_DIR" && QT_QPA_PLATFORM=offscreen ctest -R 'faults_' -V 2>&1 \
    | sed -n 's/^[0-9]*: \(fault run[ :(].*\)$/\1/p')
  grep -q '^fault run:' <<<"$fault_lines" || { echo "the fault run printed no counts" >&2; exit 1; }
  while IFS= read -r line; do
    echo "$line"
    fault_args+=(--faults "$line")
  done <<<"$fault_lines"
fi

if [ "$write" = 1 ]; then
  tree_args=()
  for d in "${descriptions[@]}"; do tree_args+=(--tree "$d"); done
  python3 "$BENCH_DIR/report.py" "$BENCH_DIR/RESULTS.md" "${run_args[@]}" "${tree_args[@]}" \
    --cpus "client $BENCH_CLIENT_CPU, test server $BENCH_SERVER_CPU, X server and runner $BENCH_SPARE_CPU" \
    "${fault_args[@]}"
  echo "figures written to bench/RESULTS.md"
else
  echo "RESULTS.md left as it is"
fi
