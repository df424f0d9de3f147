#!/usr/bin/env bash
# Memory at the connected main window: the utility signed in, with the
# settings file of connected.sh, idle at its main window once both
# connections are open, against bench_bare_odbc idle at its main window with
# the same two connections open. Half a second after the window's first
# paint the probe resets the peak resident size, waits two seconds and
# prints the peak of that time (idle_peak_kb) and the resident size
# (idle_rss_kb), the proportional and private dirty sizes at that point
# (idle_pss_kb, idle_private_dirty_kb, from /proc/self/smaps_rollup) and,
# apart, the peak before the reset (signin_peak_kb: the sign-in's Argon2id
# check peaks there). Goal: median ratio of the resident size at most 1.05.
source "$(dirname "$0")/common.sh"
bench_connected_start idle
bench_run --name memory --title "memory at the connected main window (floor: bare Qt program, same two ODBC connections)" \
  --metric idle_rss_kb,idle_peak_kb,idle_pss_kb,idle_private_dirty_kb,signin_peak_kb --goal "idle_rss_kb<=1.05" \
  "${connected_cmds[@]}"
