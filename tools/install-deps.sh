#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Corvane. With --with-windows
# also the MinGW-w64 cross compiler, Wine and NSIS (about 1.4 GB), which the tests need for the Windows
# build and its installer.
set -euo pipefail
WINDOWS=0
for arg in "$@"; do
  case "$arg" in
    --with-windows) WINDOWS=1 ;;
    *) echo "usage: install-deps.sh [--with-windows]" >&2; exit 2 ;;
  esac
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  qt6-base-dev qt6-translations-l10n libasound2-dev \
  clang libclang-rt-14-dev \
  xvfb xauth xdotool imagemagick x11-utils dbus \
  desktop-file-utils appstream shared-mime-info dpkg-dev file xdg-utils libglib2.0-bin man-db \
  libfile-mimeinfo-perl \
  openssl gdb >/dev/null
if [ "$WINDOWS" = 1 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-x86-64-posix wine wine64 zip nsis >/dev/null
fi
