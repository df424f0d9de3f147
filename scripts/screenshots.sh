#!/usr/bin/env bash
# Makes the README's pictures: runs the utility's windows under a window
# manager (openbox) on a virtual X display (Xvfb) against the local test
# server, signs in, connects, opens the window menu, shows the "System Error"
# dialog with and without comments and the exit question, and saves each
# window with its frame and caption as a PNG file into docs/ (or the folder
# given). On the way it checks every caption that the window manager shows,
# each window's frame (what the window manager allows: no minimise or
# maximise on the two dialogs, no window menu on "System Error"), that each
# window is in its frame and centred with it before its picture is taken,
# that a minimised "System Error" comes back with the main window, that the
# exit question closed with Alt+F4 ends the program, and the error dialog's
# outer height; it prints them and exits non-zero when one differs.
set -euo pipefail
cd "$(dirname "$0")/.."

# openbox is the window manager; xprop and xwininfo (x11-utils) read what it
# shows, xdotool asks it to minimise a dialog and presses Alt+F4.
bash scripts/install-deps.sh openbox x11-utils xdotool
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
  bash tests/support/with-openbox.sh "$BUILD_DIR/tests/shell/shell_screenshots" "$OUT"
