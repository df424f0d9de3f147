#!/usr/bin/env bash
# The connect road in-process: the common database (TcData::ConnectDB_Common)
# and then master (TmData::ConnectDB_MST) through the utility's modules
# (bench_db connect), timed inside the program from the first call to the
# second's return, against a plain ODBC C program (bench_odbc connect) that
# makes the same two connects through the same FreeTDS driver, timed from its
# environment handle's allocation to the second connect's return. The test
# server's record gives the exchanges of each run (logins and requests).
# Goals: median ratio at most 1.10, one exchange (the login) per connect.
source "$(dirname "$0")/common.sh"
bench_tools
bench_build
bench_config_home
bench_server
export QT_QPA_PLATFORM=offscreen
args="$(printf '%q %q %q VLRTEST' "$SRV_HOST" "$SRV_USER" "$SRV_PASSWORD")"

mapfile -t products < <(product_cmds "{DIR}/bench_db connect $args")
bench_run --name connect --title "connect road in-process: common database + master (floor: plain ODBC C program)" \
  --metric road_ms --goal "road_ms<=1.10" --server-log "$SRV_LOG" \
  --cmd "odbc=$FLOORS/bench_odbc connect $args" "${products[@]}"
