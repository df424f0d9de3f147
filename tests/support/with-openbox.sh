#!/usr/bin/env bash
# Runs a command under the openbox window manager on the current X display
# (an Xvfb of xvfb-run): starts openbox, waits until it manages the display,
# runs the command with Qt on X, stops openbox again and exits with the
# command's exit status.
#   with-openbox.sh COMMAND [ARG...]
set -uo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$rc"
