# Shared parts of the benchmark scripts (sourced, not run).
#
# Settings (environment):
#   BUILD_DIR        build folder of this tree (default: build); its bench/
#                    holds the floors and this tree's utility programs
#   PRODUCTS         the utility builds to measure, "LABEL=DIR ..." where DIR
#                    holds bench_vlrSvrReg and bench_db (default:
#                    "current=$BUILD_DIR/bench"); run_all.sh sets it to
#                    measure two trees in one run
#   ROUNDS           rounds per comparison (default 20; fewer only to try
#                    the scripts out)
#   WARMUP           warm-up rounds, not counted (default 2)
#   BENCH_CLIENT_CPU, BENCH_SERVER_CPU, BENCH_SPARE_CPU: see cpus.sh
#   BENCH_RESULTS    a file to which every comparison appends its record
#                    (JSON, one line); run_all.sh writes RESULTS.md from it
#   BENCH_NO_BUILD=1 use the programs as they are
set -euo pipefail
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$BENCH_DIR/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
FLOORS=$BUILD_DIR/bench
PRODUCTS=${PRODUCTS:-current=$BUILD_DIR/bench}
ROUNDS=${ROUNDS:-20}
WARMUP=${WARMUP:-2}
source "$BENCH_DIR/cpus.sh"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vlr-bench.XXXXXX")
SERVER_INFO=""
XVFB_PID=""

cleanup() {
  [ -n "$SERVER_INFO" ] && [ -f "$SERVER_INFO" ] &&
    python3 "$ROOT/tests/tdsserver/tdsserver.py" stop --info-file "$SERVER_INFO" >/dev/null 2>&1 || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The tools: the project's packages (isql comes with unixodbc, Xvfb with
# xvfb).
bench_tools() {
  bash "$ROOT/scripts/install-deps.sh"
}

# The optimised build of this tree's benchmark programs.
bench_build() {
  [ "${BENCH_NO_BUILD:-}" = 1 ] && return 0
  (cd "$ROOT" && cmake --preset default -B "$BUILD_DIR" -DBUILD_BENCHMARKS=ON >/dev/null)
  cmake --build "$BUILD_DIR" -j"${BENCH_JOBS:-4}" \
    --target bench_bare bench_bare_odbc bench_odbc bench_odbc_qt bench_vlrSvrReg bench_db >/dev/null
}

# The labels of PRODUCTS, and the folder of one.
product_labels() {
  local p
  for p in $PRODUCTS; do printf '%s\n' "${p%%=*}"; done
}
product_dir() {
  local p
  for p in $PRODUCTS; do [ "${p%%=*}" = "$1" ] && { printf '%s\n' "${p#*=}"; return 0; }; done
  return 1
}

# An X server of this script's own (Xvfb 1280x800x24), pinned to the spare
# CPU, so that the windows are real X windows and their painting is the same
# on every run.
bench_display() {
  local fd_file=$WORK/xvfb.display
  taskset -c "$BENCH_SPARE_CPU" Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fd_file" \
    >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || { echo "Xvfb did not start:" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
  export DISPLAY=:$(tr -d '\n' <"$fd_file")
  unset QT_QPA_PLATFORM
}

# The local test server (tests/tdsserver), started for this script only and
# pinned to the server CPU.
bench_server() {
  SERVER_INFO=$WORK/tds/server.info
  taskset -c "$BENCH_SERVER_CPU" python3 "$ROOT/tests/tdsserver/tdsserver.py" start \
    --config "$ROOT/tests/tdsserver/config.ini" \
    --data-dir "$WORK/tds/data" --info-file "$SERVER_INFO" --parent-pid $$ >/dev/null
  get() { sed -n "s/^$1=//p" "$SERVER_INFO"; }
  SRV_HOST="$(get host),$(get port)"
  SRV_USER=$(get user)
  SRV_PASSWORD=$(get password)
  SRV_LOG=$(get log)
}

# The ODBC connection string of a database of the test server, as isql takes it.
odbc_string() {
  printf 'Driver=FreeTDS;Server=%s;Database=%s;UID=%s;PWD={%s};ClientCharset=UTF-8;%s' \
    "$SRV_HOST" "$1" "$SRV_USER" "${SRV_PASSWORD//\}/\}\}}" "${BENCH_ODBC_EXTRA:-}"
}

# isql sending the text on standard input to a database.
isql_run() {
  isql -k "$(odbc_string "$1")" -b -n -e
}

# A sign-in store with the user BENCH/BENCH1, written by the utility's own
# code (its Argon2id settings), and the settings file of a machine whose
# common database is VLRTEST on the test server, under a drive-C folder of
# this script's own.
bench_signin_and_settings() {
  local product_dir=$1 database=${2-VLRTEST}
  export BENCH_CREDENTIALS=$WORK/users BENCH_USER=BENCH BENCH_PASSWORD=BENCH1
  QT_QPA_PLATFORM=offscreen "$product_dir/bench_db" store "$BENCH_CREDENTIALS" "$BENCH_USER" "$BENCH_PASSWORD"
  export BENCH_DRIVE_C=$WORK/drive_c
  local folder="$BENCH_DRIVE_C/Program Files/Common Files/Microsoft Shared/ZEVoza16"
  mkdir -p "$folder"
  printf '[Common]\r\nHost=%s\r\nUser=%s\r\nPswd=%s\r\nDBName=%s\r\n' \
    "$SRV_HOST" "$SRV_USER" "$SRV_PASSWORD" "$database" >"$folder/ZEVoza16.cnf"
}

# The set-up of the comparisons at the connected main window, with the
# probe in the given mode: X server, test server, sign-in store and settings
# file, and the commands (connected_cmds): the floor bench_bare_odbc with the
# same two connections, then the utility of each product.
bench_connected_start() {
  bench_tools
  bench_build
  bench_display
  bench_config_home
  bench_server
  bench_signin_and_settings "$FLOORS" "${2-VLRTEST}"
  export BENCH_PROBE=$1 BENCH_HOST=$SRV_HOST BENCH_USER_DB=$SRV_USER BENCH_PASSWORD_DB=$SRV_PASSWORD \
    BENCH_DATABASE=VLRTEST
  mapfile -t connected_cmds < <(
    printf '%s\n' --cmd "bare-odbc=BENCH_TARGET_WINDOW=QMainWindow $FLOORS/bench_bare_odbc"
    product_cmds "BENCH_TARGET_WINDOW=TfrmVSR000 {DIR}/bench_vlrSvrReg")
}

# A fresh configuration folder for the utility's regional settings.
bench_config_home() {
  export XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# What the database comparisons share: the tools, the programs, a fresh
# configuration folder, a test server of their own and Qt offscreen; $args
# holds the server's host, user and password as bench_db takes them.
bench_db_setup() {
  bench_tools
  bench_build
  bench_config_home
  bench_server
  export QT_QPA_PLATFORM=offscreen
  args="$(printf '%q %q %q' "$SRV_HOST" "$SRV_USER" "$SRV_PASSWORD")"
}

# runner.py with this script's settings; the arguments follow.
bench_run() {
  python3 "$BENCH_DIR/runner.py" --rounds "$ROUNDS" --warmup "$WARMUP" --cpu "$BENCH_CLIENT_CPU" \
    ${BENCH_RESULTS:+--results "$BENCH_RESULTS"} "$@"
}

# One --cmd argument per product, with its folder put in for {DIR}.
product_cmds() {
  local template=$1 label
  for label in $(product_labels); do
    printf '%s\n' "--cmd" "$label=${template//\{DIR\}/$(product_dir "$label")}"
  done
}
