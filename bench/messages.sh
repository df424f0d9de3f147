#!/usr/bin/env bash
# A failed batch whose one answer carries N messages (N = 2,000, 8,000 and
# 32,000, or MESSAGE_COUNTS): bench_db messages runs through cmn_ExecSQL one
# command, a procedure call whose statements raise N - 1 informational
# messages and a last error, each naming a duplicate key (a re-sent batch
# whose every statement violates a key answers so). The batch fails, and the
# figure is the client's CPU time for the whole batch operation: execution,
# reading the messages, rollback, report (its dialog, closed at once),
# sLastError and the failed-batch file. bench_db checks that sLastError holds
# every message once. The floor is the same failed batch with a single
# message, run by the first product. Goal: at most 2 s (cpu_us 2,000,000) at
# 32,000. The test server takes some 30 s of its own to answer 32,000
# messages, so this comparison runs MESSAGE_ROUNDS rounds (default 5) and no
# warm-up unless told.
source "$(dirname "$0")/common.sh"
bench_db_setup
DB=BENCH

echo "CREATE DATABASE [$DB] ;" | isql_run master >/dev/null
args="$args $DB"

floor_dir=$(product_dir "$(product_labels | head -1)")
for count in ${MESSAGE_COUNTS:-2000 8000 32000}; do
  mapfile -t products < <(product_cmds "{DIR}/bench_db messages $args $count")
  ROUNDS=${MESSAGE_ROUNDS:-5} WARMUP=${MESSAGE_WARMUP:-0} bench_run --name "messages-$count" \
    --title "failed batch whose one answer carries $count messages: client CPU of the batch operation in us (floor: one message)" \
    --metric cpu_us --timeout 900 \
    --cmd "one-message=$floor_dir/bench_db messages $args 1" "${products[@]}"
done
