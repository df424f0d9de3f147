#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# any further packages named as arguments (the fuzzing and benchmark scripts
# name their tools so). Safe to run again: packages already present are left
# alone.
set -euo pipefail

PKGS=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-odbc
  # Qt Svg with its image format and icon engine plugins, and libpng: the build
  # draws the pictures (resources/*.svg) to PNG with them; the programs load
  # neither Qt Svg nor these plugins.
  qt6-svg-dev libpng-dev
  unixodbc unixodbc-dev tdsodbc freetds-bin
  libsodium-dev
  xvfb xauth desktop-file-utils
  # The window manager and X tools of the trial's end-to-end test (tests/trial).
  openbox xdotool x11-utils
  # The faces that stand in for the forms' Windows fonts (foundation/ui/platform/ui/Fonts.cpp):
  # Liberation Sans (Tahoma), Liberation Sans Narrow (Arial Narrow), DejaVu Sans (Segoe UI).
  fonts-liberation2 fonts-liberation fonts-dejavu-core
  python3 iproute2 procps openssl
  # A TDS client that shares no code with ours or FreeTDS: drives the test
  # server's fidelity tests (tests/tdsserver/test_fidelity.py, test_protocol_fidelity.py).
  python3-tds
)
PKGS+=("$@")

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
