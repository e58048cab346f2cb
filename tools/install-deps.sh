#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Corvane.
set -euo pipefail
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
  openssl >/dev/null
