#!/usr/bin/env bash
# What a user feels at the connect command (F9) of the main window, each
# against plain ODBC calls doing the same (bench_odbc; bench_odbc_qt, the
# same calls in a Qt-linked program, where the first connect is compared):
#
#   f9-reconnect  the utility connected at start; F9 once: both connections
#                 opened again (road_ms), against bench_odbc reconnect (both
#                 ended and opened again). Goal: at most 1.2.
#   f9-first      a settings file without a database name, so no connect at
#                 start; the database name typed, F9: the process's first
#                 connect, both databases (road_ms), against bench_odbc
#                 connect (a fresh process's two connects).
#   refused       as f9-first with a wrong password: from F9 to the end of
#                 the first paint of the "System Error" dialog (refused_ms),
#                 against bench_odbc refused (the refused connect and its
#                 diagnostic record).
#
# The utility is signed in by the probe (its Argon2id check runs in every
# run, outside the timed part). On an X server of the script's own.
source "$(dirname "$0")/common.sh"
args() { printf '%q %q %q %q' "$SRV_HOST" "$SRV_USER" "$1" VLRTEST; }

bench_connected_start reconnect
mapfile -t connected < <(product_cmds "BENCH_TARGET_WINDOW=TfrmVSR000 {DIR}/bench_vlrSvrReg")
bench_run --name f9-reconnect --title "F9 on the connected main window: both connections again (floor: plain ODBC, two reconnects)" \
  --metric road_ms --goal "road_ms<=1.2" --server-log "$SRV_LOG" \
  --cmd "odbc=$FLOORS/bench_odbc reconnect $(args "$SRV_PASSWORD")" "${connected[@]}"

# No database name in the settings: the main window shows unconnected.
bench_signin_and_settings "$FLOORS" ""
mapfile -t unconnected < <(product_cmds "BENCH_PROBE=f9first BENCH_TARGET_WINDOW=TfrmVSR000 {DIR}/bench_vlrSvrReg")
bench_run --name f9-first --title "F9 as the process's first connect (floors: plain ODBC C program, the same calls Qt-linked)" \
  --metric road_ms --floors 2 --server-log "$SRV_LOG" \
  --cmd "odbc=$FLOORS/bench_odbc connect $(args "$SRV_PASSWORD")" \
  --cmd "odbc-qt=$FLOORS/bench_odbc_qt connect $(args "$SRV_PASSWORD")" "${unconnected[@]}"

export BENCH_WRONG_PASSWORD="not-${SRV_PASSWORD}"
mapfile -t refused < <(product_cmds "BENCH_PROBE=refused BENCH_TARGET_WINDOW=TfrmVSR000 {DIR}/bench_vlrSvrReg")
bench_run --name refused --title "refused login to the painted System Error dialog (floor: plain ODBC, the refused connect)" \
  --metric refused_ms --server-log "$SRV_LOG" \
  --cmd "odbc=$FLOORS/bench_odbc refused $(args "$BENCH_WRONG_PASSWORD")" "${refused[@]}"
