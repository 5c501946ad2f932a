#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libwebp-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core xfonts-75dpi xfonts-100dpi
  libx11-dev libx11-xcb-dev libxext-dev libxrandr-dev
  libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
  xvfb xdotool x11-apps x11-utils strace
  sway swayidle weston wtype grim
  x11-xserver-utils xss-lock xautolock xscreensaver xscreensaver-data openbox
  dpkg-dev man-db
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
