#!/usr/bin/env bash
# Start to the painted sign-in: from the process's start to the end of the
# first paint of the sign-in dialog, against a bare Qt Widgets program that
# shows one dialog (bench_bare). Goal: median ratio at most 1.05.
#
# Both programs have the probe (probe/BenchProbe.cpp) linked in; it prints
# the time from the runner's start stamp to the end of the first paint in a
# dialog and ends the process. The utility is its own entry, shell/main.cpp,
# built unchanged with the probe. On an X server of the script's own.
source "$(dirname "$0")/common.sh"
bench_tools
bench_build
bench_display
bench_config_home
export BENCH_PROBE=startup

mapfile -t products < <(product_cmds "{DIR}/bench_vlrSvrReg")
bench_run --name startup --title "start to the painted sign-in (floor: bare one-dialog Qt program)" \
  --metric paint_ms --goal "paint_ms<=1.05" \
  --cmd "bare=$FLOORS/bench_bare" "${products[@]}"
