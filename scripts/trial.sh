#!/usr/bin/env bash
# Tries the utility without a SQL Server of one's own: builds a trial build
# (build-trial/, or $TRIAL_BUILD_DIR) whose drive C: and sign-in store lie in
# a folder of the user ($XDG_DATA_HOME/vlrSvrReg-trial, usually
# ~/.local/share/vlrSvrReg-trial; no root, nothing under /etc or /var), starts
# the project's test server (tests/tdsserver) for as long as the utility runs,
# creates the common database VelorinCommon with the table the utility reads,
# writes the machine settings file pointing at it, sets the trial sign-in
# password, says what to type and starts the utility. The server stops when
# the utility ends. scripts/run.sh calls it (run.sh --trial, or accepted when
# offered); every run starts with fresh trial data.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the utility is a desktop program and needs one (DISPLAY or WAYLAND_DISPLAY)." >&2
  echo "Start it from a desktop session, or with X forwarding (ssh -X)." >&2
  exit 1
fi

TRIAL=${XDG_DATA_HOME:-$HOME/.local/share}/vlrSvrReg-trial
BUILD_DIR=${TRIAL_BUILD_DIR:-build-trial}
DRIVE_C=$TRIAL/drive_c
STORE=$TRIAL/vlrSvrReg.users
SETTINGS="$DRIVE_C/Program Files/Common Files/Microsoft Shared/ZEVoza16/ZEVoza16.cnf"
CONFIG=tests/tdsserver/config.ini
USER_CODE=DORVEK
PASSWORD=TRIAL1
DATABASE=VelorinCommon

bash scripts/install-deps.sh
BUILD_DIR=$BUILD_DIR BUILD_TARGETS="vlrSvrReg vlrSvrReg-passwd" bash scripts/build.sh \
  -DDRIVE_C_ROOT="$DRIVE_C" -DVELORIN_CREDENTIALS_FILE="$STORE"

mkdir -p "$TRIAL"
chmod 0700 "$TRIAL"

# The test server, tied to this script: it stops when the script ends, and
# is stopped as soon as the utility ends. --idle-timeout 0: never for idling.
INFO=$TRIAL/server/server.info
stop_server() {
  python3 -B tests/tdsserver/tdsserver.py stop --info-file "$INFO" >/dev/null 2>&1 || true
}
trap stop_server EXIT
python3 -B tests/tdsserver/tdsserver.py start --config "$CONFIG" --data-dir "$TRIAL/server/data" \
  --info-file "$INFO" --parent-pid $$ --idle-timeout 0 >/dev/null
get() { sed -n "s/^$1=//p" "$INFO"; }
HOST=$(get host) PORT=$(get port) LOGIN=$(get user) LOGIN_PASSWORD=$(get password)

# The common database and the table of error messages that the error
# dialog reads.
sql() {
  local out
  out=$(printf '%s\ngo\n' "$2" | TDSVER=7.4 tsql -H "$HOST" -p "$PORT" -U "$LOGIN" -P "$LOGIN_PASSWORD" -D "$1" 2>&1)
  if grep -q '^Msg [0-9]' <<<"$out"; then
    echo "The trial database could not be made:" >&2
    echo "$out" >&2
    exit 1
  fi
}
sql master "CREATE DATABASE [$DATABASE]"
sql "$DATABASE" "CREATE TABLE [vcErrorMessages] ([Suite] VARCHAR(10) NOT NULL, [ErrorNo] VARCHAR(10) NOT NULL, [Message] NVARCHAR(500) NULL, [Comment] NVARCHAR(1000) NULL)"

# The machine settings file: host in the form host,port.
mkdir -p "$(dirname "$SETTINGS")"
umask 077
printf '[Common]\r\nConnector=SQLOLEDB.1\r\nHost=%s,%s\r\nUser=%s\r\nPswd=%s\r\nDBName=%s\r\n' \
  "$HOST" "$PORT" "$LOGIN" "$LOGIN_PASSWORD" "$DATABASE" >"$SETTINGS"

# The trial sign-in password.
rm -f "$STORE"
printf '%s\n' "$PASSWORD" | "$BUILD_DIR/shell/vlrSvrReg-passwd" "$USER_CODE" --stdin >/dev/null

cat <<EOF
Trial: the utility connects to the local test server on $HOST,$PORT
(database $DATABASE, login $LOGIN). Its files are in $TRIAL.
Sign in with
  User Code  $USER_CODE
  Password   $PASSWORD
EOF

rc=0
"$BUILD_DIR/shell/vlrSvrReg" || rc=$?
stop_server
exit "$rc"
