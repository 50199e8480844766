#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri
  libplib-dev
  libode-dev
  libminizip-dev zlib1g-dev
  libjansson-dev libminiupnpc-dev libenet-dev libcpp-httplib-dev libmicrohttpd-dev
  libopenal-dev libfluidsynth-dev timgm6mb-soundfont
  libxcursor-dev libxfixes-dev libx11-dev xdg-utils
  libgtk-3-dev libwxgtk3.2-dev
  libfreetype-dev fonts-dejavu-core fonts-urw-base35
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils gdb
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
