#!/usr/bin/env bash
# Installs the build into an empty prefix, as a package would, and checks what
# a desktop needs: both programs in the programs' folder, runnable from there,
# a valid desktop entry that starts the installed program, and its icon.
#   test_install.sh BUILD_DIR PREFIX BINDIR DATADIR
set -euo pipefail
build=$1 prefix=$2 bindir=$3 datadir=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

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
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
