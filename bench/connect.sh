#!/usr/bin/env bash
# The connect road in-process: the common database (TcData::ConnectDB_Common)
# and then master (TmData::ConnectDB_MST) through the utility's modules
# (bench_db connect), timed inside the program from the first call to the
# second's return, against a plain ODBC C program (bench_odbc connect) that
# makes the same two connects through the same FreeTDS driver, timed from its
# environment handle's allocation to the second connect's return. The test
# server's record gives the exchanges of each run (logins and requests).
# A second floor, bench_odbc_qt, makes the same calls in a program linked
# with Qt Widgets and with a QApplication set up: the difference between the
# two floors is what being a Qt program costs, the rest is the utility's own.
# The utility loads the driver manager while its sign-in waits for the user,
# so bench_db loads it before the timed road where the tree does that.
# Goals: median ratio at most 1.05 to the Qt-linked floor and 1.10 to the C
# floor, one exchange (the login) per connect.
source "$(dirname "$0")/common.sh"
bench_db_setup
args="$args VLRTEST"

mapfile -t products < <(product_cmds "{DIR}/bench_db connect $args")
bench_run --name connect --title "connect road in-process: common database + master (floor: plain ODBC C program)" \
  --metric road_ms --floors 2 --goal "road_ms/odbc<=1.10" --goal "road_ms/odbc-qt<=1.05" --server-log "$SRV_LOG" \
  --cmd "odbc=$FLOORS/bench_odbc connect $args" --cmd "odbc-qt=$FLOORS/bench_odbc_qt connect $args" "${products[@]}"
