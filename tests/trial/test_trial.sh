#!/usr/bin/env bash
# The trial from start to the connected main window, as a new user meets it:
# with no trial settings file and no trial sign-in store, `bash scripts/run.sh
# --trial` runs under openbox on a virtual X display (Xvfb), with its trial
# folder and trial build in the output folder (data/, build-trial/, so that
# runs of other checkouts never meet it); the sign-in is
# typed with xdotool, and the main window must show ">> Connected to : " with
# the database and "***" (its region of the screen compared with the same
# region of docs/main-connected.png, which scripts/screenshots.sh takes from
# the same forms), and the test server must have seen both logins.
#   test_trial.sh SCREEN_REGION_PROGRAM [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
probe=$(realpath "$1")
out=$(realpath -m "${2:-build/tests/trial}")
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${UNDER_WM:-}" != 1 ]; then
  bash scripts/install-deps.sh openbox xdotool x11-utils
  mkdir -p "$out"
  export XDG_DATA_HOME=$out/data TRIAL_BUILD_DIR=$out/build-trial
  # A fresh state: no trial settings file, no trial sign-in store.
  rm -rf "$XDG_DATA_HOME"
  UNDER_WM=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    bash tests/support/with-openbox.sh bash "$0" "$probe" "$out"
fi

log=$out/run.log
bash scripts/run.sh --trial >"$log" 2>&1 &
run=$!
cleanup() {
  kill "$run" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
}
trap cleanup EXIT

# Waits (up to $1 seconds) for a visible window with exactly this caption.
window() {
  local wid
  for _ in $(seq $(($1 * 4))); do
    wid=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$run" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}

# The trial builds its own build first: allow for it.
signin=$(window 1200 'Velorin Server Registry - Sign In') ||
  { cat "$log" >&2; fail "no sign-in window"; }
grep -q '^  User Code  DORVEK$' "$log" || fail "the trial did not say which user code to type"
password=$(sed -n 's/^  Password   //p' "$log")
[ -n "$password" ] || fail "the trial did not say which password to type"
sleep 1
xdotool windowactivate --sync "$signin" 2>/dev/null || xdotool windowfocus --sync "$signin"
xdotool type --delay 40 DORVEK
xdotool key Return
xdotool type --delay 40 "$password"
xdotool key Return

main=$(window 60 'Velorin Server Registry') || { cat "$log" >&2; fail "no main window after the sign-in"; }
sleep 2  # the connect at start and the painting

# Both logins reached the server: the common database, then master.
server_log=$XDG_DATA_HOME/vlrSvrReg-trial/server/tdsserver.log
logins=$(grep "login user=" "$server_log" | grep -v "app='TSQL'" || true)
grep -q "db='VelorinCommon'" <<<"$logins" || fail "the server saw no login of the utility to VelorinCommon"
grep -q "db='master'" <<<"$logins" || fail "the server saw no login of the utility to master"

# The labels, where the window shows them: the region below the connection
# fields, left of the connect button, against the same region of the README
# picture (both with the window's frame).
read -r left right top bottom < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
geometry=$(xwininfo -id "$main")
cx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry")
cy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$geometry")
fx=$((cx - left)) fy=$((cy - top))
region="12 224 360 32"
read -r rx ry rw rh <<<"$region"
# The connect at start may still be painting: looked at for up to 15 s.
# In the sanitizer build the probe's X connection meets libxkbcommon's
# strndup of a keymap name that is not NUL-terminated (allowed by strndup),
# which strict string checks count as an overflow: those checks stay off for
# the probe.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
shown=0
for _ in $(seq 30); do
  if "$probe" $((fx + rx)) $((fy + ry)) "$rw" "$rh" docs/main-connected.png "$rx" "$ry" "$out/labels.png"; then
    shown=1
    break
  fi
  sleep 0.5
done
if [ "$shown" -ne 1 ]; then
  import_note="(what the screen shows there: $out/labels.png)"
  fail "the main window does not show \">> Connected to : VelorinCommon\" and \"***\" as docs/main-connected.png does $import_note"
fi
echo "trial: signed in, connected; the main window shows \">> Connected to : VelorinCommon\" and \"***\""

# Closing the utility ends the trial and stops the server.
pid=$(sed -n 's/^pid=//p' "$XDG_DATA_HOME/vlrSvrReg-trial/server/server.info")
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 40); do
  box=$(xdotool search --onlyvisible --name '^Confirm$' 2>/dev/null | head -1 || true)
  [ -n "$box" ] && break
  kill -0 "$run" 2>/dev/null || break
  sleep 0.25
done
[ -n "${box:-}" ] && xdotool windowactivate --sync "$box" 2>/dev/null && xdotool key Return
for _ in $(seq 80); do kill -0 "$run" 2>/dev/null || break; sleep 0.25; done
kill -0 "$run" 2>/dev/null && fail "the utility did not end"
wait "$run" || true
for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$pid" 2>/dev/null && fail "the test server still runs after the utility ended"
echo "trial: the utility ended and the test server stopped"
