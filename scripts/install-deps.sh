#!/usr/bin/env bash
# Installs every Debian package Rastrel needs to build, run and test.
# Idempotent: only missing packages are installed; never prompts.
set -euo pipefail

BUILD_PKGS=(
  build-essential cmake ninja-build pkg-config ccache lld
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6svg6 qt6-image-formats-plugins
  qt6-translations-l10n
  libproj-dev proj-data proj-bin
  libcurl4-openssl-dev libjpeg62-turbo-dev libpugixml-dev libgdal-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
)
# FreeCAD with what Rastrel's bridge inside it needs (scripts/freecad.sh);
# large, so only on request (--with-freecad) or for the tests.
FREECAD_PKGS=(freecad python3-dbus qt5-image-formats-plugins)
TEST_PKGS=(
  dbus dbus-x11 xvfb xauth
  gdal-bin python3-gdal python3-ezdxf python3-numpy python3-pyproj librecad
  cgi-mapserver mapserver-bin lighttpd python3-mapproxy mapproxy python3-yaml python3-pil
  fonts-dejavu-core curl procps python3-six
  "${FREECAD_PKGS[@]}"
)

# The demo map service of scripts/run.sh (MapServer over generated images).
DEMO_PKGS=(gdal-bin python3-gdal python3-numpy cgi-mapserver mapserver-bin lighttpd curl)

want=("${BUILD_PKGS[@]}")
for arg in "$@"; do
  case "$arg" in
    --with-tests) want+=("${TEST_PKGS[@]}") ;;
    --with-demo) want+=("${DEMO_PKGS[@]}") ;;
    --with-freecad) want+=("${FREECAD_PKGS[@]}") ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
APT=($SUDO apt-get -o DPkg::Lock::Timeout=600)
echo "Installing: ${missing[*]}"

# Keep package scripts from starting a system-wide web server on port 80:
# the tests start their own servers on free loopback ports.
made_policy=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
  made_policy=1
fi
cleanup() { [ "$made_policy" = 1 ] && $SUDO rm -f /usr/sbin/policy-rc.d; return 0; }
trap cleanup EXIT

if ! "${APT[@]}" install -y --no-install-recommends "${missing[@]}"; then
  "${APT[@]}" update
  "${APT[@]}" install -y --no-install-recommends "${missing[@]}"
fi
