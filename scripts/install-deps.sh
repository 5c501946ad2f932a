#!/usr/bin/env bash
# Installs the Debian packages quorls needs: to build it and its Debian package
# (--build), to build it and run it (--run, what run.sh asks for), or all that
# and what the tests, the benchmarks and the fuzzing use (the default). Safe to
# run again: it installs only what is missing.
set -euo pipefail

# What the program and its package are built with.
build_packages=(
  build-essential cmake pkg-config dpkg-dev
  libpng-dev libwebp-dev libfreetype-dev libfontconfig-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxext-dev libxrandr-dev
  libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols libxkbcommon-dev libxss-dev
  libsystemd-dev
)

# What a run uses besides: the dialogs' bitmap Helvetica, and the one-bit DejaVu Sans without it.
run_packages=(
  fonts-dejavu-core xfonts-75dpi xfonts-100dpi
)

# What the tests, the benchmarks and the fuzz targets use besides.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils x11-xserver-utils x11-xkb-utils libxtst-dev libxfixes-dev strace
  sway swayidle weston wtype grim debootstrap dbus-daemon dbus-bin
  mutter libegl-mesa0 libgl1-mesa-dri python3-dbus python3-gi
  kwin-wayland cage xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire
  xss-lock xautolock xscreensaver xscreensaver-data openbox
  man-db lintian desktop-file-utils appstream
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64 zip nsis googletest
)

packages=("${build_packages[@]}")
case "${1:-}" in
  --build) ;;
  --run) packages+=("${run_packages[@]}") ;;
  "") packages+=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--build|--run]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "$0: missing ${missing[*]}; run this as root to install them" >&2; exit 1; }
  sudo="sudo"
fi
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
