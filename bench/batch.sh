#!/usr/bin/env bash
# A batch of N INSERT statements (N = 1,000, 10,000 and 100,000, or
# BATCH_SIZES), each run in one transaction against the local test server:
#
#   odbc     bench_odbc batch: builds the text "INSERT ... ;" one a line and
#            sends it as one SQLExecDirect with autocommit off, then commits
#   isql     isql -b -n -e with the statements on its input between
#            BEGIN TRANSACTION and COMMIT TRANSACTION (isql -n joins lines
#            until one ends in ";" and sends the whole as one command)
#   utility  bench_db batch: sfg_AddSQL for each statement, then
#            TcData::cmn_ExecSQL
#
# The figure is the client's own CPU time per statement, from after the
# connect to the end of the batch: getrusage(RUSAGE_SELF) inside bench_odbc
# and bench_db, and the run time of isql's threads in /proc (isql_cpu.py,
# which reads it once isql has connected and once it has read and sent its
# whole input). The test server's record gives the round trips per batch
# (srv_requests: every request after the login). The table is emptied
# before every run. Besides, peak_growth_kb: the peak resident size at the
# end of the batch less the resident size before it (bench_odbc and bench_db
# only). Goals: CPU at most isql's, and at 100,000 CPU and peak growth at
# most 1.5 times odbc's.
source "$(dirname "$0")/common.sh"
bench_db_setup
DB=BENCH

echo "CREATE DATABASE [$DB] ;" | isql_run master >/dev/null
echo "CREATE TABLE [T] ([Id] INT NOT NULL PRIMARY KEY, [Name] NVARCHAR(40)) ;" | isql_run $DB >/dev/null
rows() { echo "SELECT COUNT(*) FROM [T] ;" | isql_run $DB | sed -n 's/^| *\([0-9][0-9]*\) *|$/\1/p'; }
empty="echo 'DELETE FROM [T] ;' | isql -k $(printf '%q' "$(odbc_string $DB)") -b -n -e >/dev/null"
args="$args $DB"

for count in ${BATCH_SIZES:-1000 10000 100000}; do
  input=$WORK/batch-$count.sql
  python3 - "$count" >"$input" <<'PY'
import sys
print("BEGIN TRANSACTION")
for i in range(1, int(sys.argv[1]) + 1):
    print("; INSERT INTO [T] VALUES (%d, N'name %d')" % (i, i))
print("; COMMIT TRANSACTION ;")
PY
  odbc="$FLOORS/bench_odbc batch $args $count"
  isql="python3 $BENCH_DIR/isql_cpu.py --input $input --count $count --helper-cpu $BENCH_SPARE_CPU -- isql -k $(printf '%q' "$(odbc_string $DB)") -b -n -e"
  mapfile -t products < <(product_cmds "{DIR}/bench_db batch $args $count")

  # One run of each first: every one leaves all its rows.
  for i in $(seq 1 2 $((${#products[@]} - 1))); do
    label=${products[$i]%%=*}
    bash -c "$empty"
    eval "${products[$i]#*=}" >/dev/null
    [ "$(rows)" = "$count" ] || { echo "$label's batch left $(rows) rows, not $count" >&2; exit 1; }
  done
  for cmd in "$odbc" "$isql"; do
    bash -c "$empty"
    eval "$cmd" >/dev/null
    [ "$(rows)" = "$count" ] || { echo "the batch of '$cmd' left $(rows) rows, not $count" >&2; exit 1; }
  done

  bench_run --name "batch-$count" --title "batch of $count INSERTs: client CPU per statement (floors: isql, plain ODBC C program)" \
    --metric cpu_us_per_stmt,peak_growth_kb --floors 2 --goal "cpu_us_per_stmt/isql<=1.0" \
    $([ "$count" = 100000 ] && echo --goal "cpu_us_per_stmt/odbc<=1.5" --goal "peak_growth_kb/odbc<=1.5") \
    --server-log "$SRV_LOG" --prepare "$empty" \
    --cmd "isql=$isql" --cmd "odbc=$odbc" "${products[@]}"
done
