#!/usr/bin/env bash
# Start to the connected main window: with a sign-in store and a settings
# file whose common database is on the local test server, from the process's
# start to the end of the first paint of the main window, which the utility
# shows once the sign-in (filled in and confirmed by the probe, with its
# Argon2id password check) and the connection at start (common database,
# then master) are done. The floor, bench_bare_odbc, shows the same kind of
# dialog (confirmed by the probe), opens the same two connections through
# the same FreeTDS driver with plain ODBC API calls and shows a main window
# of the same size.
#
# paint_ms is the whole time; argon2_ms is one password check against the
# same store, timed by the probe in the utility right after the paint;
# paint_ex_argon2_ms is the difference, compared with the floor as well.
source "$(dirname "$0")/common.sh"
bench_connected_start connected
bench_run --name connected --title "start to the connected main window (floor: bare Qt program, same two ODBC connections)" \
  --metric paint_ms,paint_ex_argon2_ms --server-log "$SRV_LOG" \
  "${connected_cmds[@]}"
