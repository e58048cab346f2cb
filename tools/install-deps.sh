#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for Corvane, with sudo when not run as root.
#
#   bash tools/install-deps.sh                  # build and run the window and corvane-cli
#   bash tools/install-deps.sh --with-tests     # and the tests: GoogleTest, Benchmark, clang,
#                                               # Xvfb, xdotool, ImageMagick, the validators...
#   bash tools/install-deps.sh --with-windows   # and the Windows cross build: MinGW-w64, Wine,
#                                               # NSIS, zip, unzip
#
# The options combine; tools/test.sh (and CI) needs both.
set -euo pipefail
TESTS=0
WINDOWS=0
for arg in "$@"; do
  case "$arg" in
    --with-tests) TESTS=1 ;;
    --with-windows) WINDOWS=1 ;;
    *) echo "usage: install-deps.sh [--with-tests] [--with-windows]" >&2; exit 2 ;;
  esac
done
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    script=$(cd "$(dirname "$0")" && pwd)/install-deps.sh
    echo "install-deps: installing packages needs root and sudo is not installed: run it as root (su - -c 'bash $script${*:+ $*}'), or install sudo and add yourself to the sudo group" >&2
    exit 1
  fi
  SUDO=(sudo)
fi

# The compiler, CMake, Ninja, Qt 6 Widgets, ALSA and the X11 client library (the window tries the
# display with it before Qt starts): enough to build both programs and start the window. DejaVu
# Sans is the font the window measures its captions in; the Qt translations give the file choosers
# the desktop's language. dpkg-dev and file are what CPack needs to make the Debian package
# (README's "Installing from the .deb"): dpkg-shlibdeps names the libraries the programs use, and
# CPack finds the programs with file.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n libasound2-dev libxcb1-dev fonts-dejavu-core
  dpkg-dev file
)
what="the compiler, CMake, Ninja, Qt 6 and ALSA (to build and run corvane and corvane-cli, and make its .deb)"
if [ "$TESTS" = 1 ]; then
  # GoogleTest and Benchmark; clang for the fuzz targets; gdb for the core-dump test; a virtual
  # X display with xdotool and ImageMagick for the driven window; dbus for the taskbar test; the
  # desktop validators, file types and man for the package test; acl for the permission tests;
  # openssl and python3 for the benchmarks and the stored pictures' check; clang-format for
  # tools/format.sh; hardening-check (devscripts) and lintian for the release checks.
  packages+=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format libclang-rt-14-dev gdb
    xvfb xauth xdotool imagemagick x11-utils dbus
    desktop-file-utils appstream shared-mime-info xdg-utils libglib2.0-bin man-db
    libfile-mimeinfo-perl acl openssl python3 devscripts lintian
  )
  what+=", the test toolchain (GoogleTest, Benchmark, clang, clang-format, gdb, Xvfb, xdotool, ImageMagick, validators, hardening-check, lintian)"
fi
if [ "$WINDOWS" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 zip unzip nsis)
  what+=", the Windows cross build (MinGW-w64, Wine, NSIS, zip)"
fi

echo "== install-deps: $what"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends \
  "${packages[@]}"
echo "== install-deps: done"
