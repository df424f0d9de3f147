#!/usr/bin/env bash
# Memory at the connected main window: the utility signed in, with the
# settings file of connected.sh, idle at its main window once both
# connections are open, against bench_bare_odbc idle at its main window with
# the same two connections open. Half a second after the window's first
# paint the probe resets the peak resident size, waits two seconds and
# prints the peak of that time (idle_peak_kb) and the resident size
# (idle_rss_kb). Goal: median ratio of the peak at most 1.10.
source "$(dirname "$0")/common.sh"
bench_connected_start idle
bench_run --name memory --title "memory at the connected main window (floor: bare Qt program, same two ODBC connections)" \
  --metric idle_peak_kb,idle_rss_kb --goal "idle_peak_kb<=1.10" \
  "${connected_cmds[@]}"
