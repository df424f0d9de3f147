#!/usr/bin/env bash
# Installs what is needed, builds the utility and its password command (and
# nothing else), and starts the utility. Nobody can sign in before a password
# is set: without one, it offers to set the administrator's password when it
# runs in a terminal, and otherwise says so and stops (exit status 1).
#
# Without a machine settings file it offers a trial against the project's
# test server instead (scripts/trial.sh); `run.sh --trial` runs the trial
# without asking. Without a display it says so and stops (exit status 1).
set -euo pipefail
cd "$(dirname "$0")/.."
TRIAL=0
case "${1:-}" in
  --trial) TRIAL=1 ;;
  "") ;;
  *) echo "usage: bash scripts/run.sh [--trial]" >&2; exit 2 ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the utility is a desktop program and needs one (DISPLAY or WAYLAND_DISPLAY)." >&2
  echo "Start it from a desktop session, or with X forwarding (ssh -X)." >&2
  exit 1
fi
[ "$TRIAL" -eq 1 ] && exec bash scripts/trial.sh
bash scripts/install-deps.sh
BUILD_TARGETS="vlrSvrReg vlrSvrReg-passwd" bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
EXE="$BUILD_DIR/shell/vlrSvrReg"
PASSWD="$BUILD_DIR/shell/vlrSvrReg-passwd"
STORE=$(sed -n 's/^VELORIN_CREDENTIALS_FILE:FILEPATH=//p' "$BUILD_DIR/CMakeCache.txt")
DRIVE_C=$(sed -n 's/^DRIVE_C_ROOT:PATH=//p' "$BUILD_DIR/CMakeCache.txt")

# The machine settings file, where the program looks for it.
SHARED="Common Files/Microsoft Shared/ZEVoza16/ZEVoza16.cnf"
if [ -d "$DRIVE_C/Program Files (x86)" ]; then
  SETTINGS="$DRIVE_C/Program Files (x86)/$SHARED"
else
  SETTINGS="$DRIVE_C/Program Files/$SHARED"
fi
if [ ! -e "$SETTINGS" ]; then
  echo "No machine settings file ($SETTINGS): the utility has no server to connect to."
  if [ -t 0 ]; then
    read -r -p "Try it against the project's local test server instead? [Y/n] " answer
    case "$answer" in
      ""|[Yy]*) exec bash scripts/trial.sh ;;
    esac
  else
    echo "To try it against the project's local test server: bash scripts/run.sh --trial"
  fi
fi

# Whether the sign-in store holds a password: a line "user=CODE:HASH" with a
# hash (a store that does not exist holds none).
has_password() {
  [ -r "$STORE" ] && grep -q '^user=[^:]*:[^[:space:]]' "$STORE"
}

if [ -n "$STORE" ] && ! has_password; then
  if [ -e "$STORE" ] && [ ! -r "$STORE" ]; then
    echo "The sign-in store $STORE cannot be read by $(id -un): nobody can sign in." >&2
    echo "Give this user read access to it (see the README), then start again." >&2
    exit 1
  fi
  echo "No sign-in password is set yet ($STORE): nobody can sign in."
  if [ -t 0 ]; then
    DIR=$(dirname "$STORE")
    if [ ! -d "$DIR" ] && ! mkdir -p "$DIR" 2>/dev/null; then
      SUDO=""
      [ "$(id -u)" -ne 0 ] && SUDO="sudo"
      # The folder belongs to the user who runs the utility.
      $SUDO install -d -m 0750 -o "$(id -u)" -g "$(id -g)" "$DIR"
    fi
    echo "Set the password of the administrator user code DORVEK"
    echo "(at most 10 characters, no lower-case letters):"
    "$PASSWD" DORVEK || true
  fi
  if ! has_password; then
    echo "The utility was not started. Set a password in a terminal, with" >&2
    echo "  bash scripts/run.sh        (offers to set DORVEK's password), or" >&2
    echo "  $PASSWD DORVEK" >&2
    exit 1
  fi
fi

exec "$EXE"
