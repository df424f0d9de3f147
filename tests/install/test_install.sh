#!/usr/bin/env bash
# Installs the build into an empty prefix, as a package would, and checks what
# a desktop needs: both programs in the programs' folder, runnable from there,
# a valid desktop entry that starts the installed program, and its icon; and
# the program folder PREFIX/var/vlrSvrReg, where a user who is not root gets
# the working folders and keeps a failed batch, while bin/ stays as installed.
#   test_install.sh BUILD_DIR PREFIX BINDIR DATADIR INSTALL_PROBE
set -euo pipefail
build=$1 prefix=$2 bindir=$3 datadir=$4 probe=$5
fail() { echo "FAIL: $*" >&2; exit 1; }

# As root, the prefix lies where any user may reach it, and the user who is
# not root is nobody (group nogroup); otherwise the user running the test.
work=""
if [ "$(id -u)" -eq 0 ]; then
  work=$(mktemp -d /tmp/velorin-install.XXXXXX)
  chmod 0755 "$work"
  prefix=$work/prefix
  as_user() { exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
  user_group=nogroup
else
  as_user() { exec "$@"; }
  user_group=$(id -gn)
fi
trap '[ -z "$work" ] || rm -rf "$work"' EXIT

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in vlrSvrReg vlrSvrReg-passwd; do
  [ -x "$prefix/$bindir/$program" ] || fail "$bindir/$program not installed"
  if ldd "$prefix/$bindir/$program" | grep -q 'not found'; then
    fail "$program needs a library that is not found"
  fi
done

# The password command runs from where it was installed (without a user code
# it only shows its usage, exit code 2).
set +e
usage=$("$prefix/$bindir/vlrSvrReg-passwd" 2>&1 </dev/null)
rc=$?
set -e
[ $rc -eq 2 ] || fail "vlrSvrReg-passwd without arguments: exit $rc"
grep -q '^usage: vlrSvrReg-passwd USERCODE' <<<"$usage" || fail "no usage text: $usage"

entry=$prefix/$datadir/applications/vlrSvrReg.desktop
[ -f "$entry" ] || fail "no desktop entry"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate missing (scripts/install-deps.sh installs it)"
desktop-file-validate "$entry" || fail "desktop entry not valid"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Type)" = Application ] || fail "Type is not Application"
[ "$(key Exec)" = vlrSvrReg ] || fail "Exec is not the installed program: $(key Exec)"
[ "$(key NoDisplay)" != true ] && [ "$(key Hidden)" != true ] || fail "entry hidden from menus"

icon=$prefix/$datadir/icons/hicolor/scalable/apps/$(key Icon).svg
[ -s "$icon" ] || fail "no icon $icon"
grep -q '<svg' "$icon" || fail "icon is not an SVG picture"

# The program folder and its working folders: group-writable, the group kept
# by what is made inside (mode 2775).
folder=$prefix/var/vlrSvrReg
for name in "" TEMP SQL LOGS PDF Upgrades Session; do
  [ -d "$folder/$name" ] || fail "no folder var/vlrSvrReg/$name"
  [ "$(stat -c %a "$folder/$name")" = 2775 ] || fail "var/vlrSvrReg/$name has mode $(stat -c %a "$folder/$name")"
done

# The administrator gives the folders to the users' group (the install does
# so itself when the group VELORIN_GROUP exists); one working folder is gone.
chgrp -R "$user_group" "$folder"
rmdir "$folder/PDF"
bin_before=$(ls -A "$prefix/$bindir")

# The installed program, started by that user, makes the missing working
# folder in its program folder (its start-up runs before the sign-in, which
# then waits: the program is stopped once the folder is there).
config=$(mktemp -d "${work:-/tmp}/config.XXXXXX")
chmod 0777 "$config"
as_user env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$config" HOME="$config" \
  "$prefix/$bindir/vlrSvrReg" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 300); do
  [ -d "$folder/PDF" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
[ -d "$folder/PDF" ] || fail "the installed program, run by $(as_user id -un), did not make var/vlrSvrReg/PDF"
[ "$(ls -A "$prefix/$bindir")" = "$bin_before" ] || fail "the program wrote into $bindir/: $(ls -A "$prefix/$bindir")"

# A batch that cannot begin, run by that user through the program's
# working-folder step, is kept in the program folder's SQL folder.
probe_out=$(as_user "$probe" "$prefix/$bindir/vlrSvrReg") || fail "no failed-batch file kept: $probe_out"
[ -s "$folder/SQL/SQLError-InstallProbe.TXT" ] || fail "failed batch not in var/vlrSvrReg/SQL: $probe_out"
grep -q 'INSERT INTO \[Probe\]' "$folder/SQL/SQLError-InstallProbe.TXT" || fail "failed batch file lacks the batch"
[ "$(stat -c %U "$folder/SQL/SQLError-InstallProbe.TXT")" = "$(as_user id -un)" ] || fail "failed batch not written by the user"
echo "$probe_out (as $(as_user id -un))"
echo "installed: $(cd "$prefix" && find . | sort | tr '\n' ' ')"
