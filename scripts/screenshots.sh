#!/usr/bin/env bash
# Makes the README's pictures: runs the utility's windows under a window
# manager (openbox) on a virtual X display (Xvfb) against the local test
# server, signs in, connects, opens the window menu, shows the "System Error"
# dialog with and without comments and the exit question, and saves each
# window with its frame and caption as a PNG file into docs/ (or the folder
# given). On the way it checks every caption that the window manager shows and
# the error dialog's outer height, and prints them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--under-wm" ]; then
  # On the virtual display: start openbox, wait until it manages the display,
  # run the program, stop openbox again.
  shift
  openbox --sm-disable >/dev/null 2>&1 &
  WM=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  rc=0
  QT_QPA_PLATFORM=xcb "$@" || rc=$?
  kill "$WM" 2>/dev/null || true
  wait "$WM" 2>/dev/null || true
  exit "$rc"
fi

# openbox is the window manager; xprop and xwininfo (x11-utils) read what it shows.
bash scripts/install-deps.sh openbox x11-utils
BUILD_TARGETS="shell_screenshots" bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
OUT=${1:-docs}

WORK=$(mktemp -d)
cleanup() {
  python3 tests/tdsserver/tdsserver.py stop --info-file "$WORK/server.info" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

python3 tests/tdsserver/tdsserver.py start --config tests/tdsserver/config.ini \
  --data-dir "$WORK/data" --info-file "$WORK/server.info" --parent-pid $$ >/dev/null
export TDSSERVER_INFO="$WORK/server.info"
xvfb-run -a -s "-screen 0 1280x800x24" \
  bash "$0" --under-wm "$BUILD_DIR/tests/shell/shell_screenshots" "$OUT"
