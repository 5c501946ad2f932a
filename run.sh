#!/usr/bin/env bash
# Installs what building and running need, builds, and starts the saver: on the desktop when
# there is a display (Wayland or X11), otherwise headless over the built-in picture for one
# simulated minute, leaving a snapshot. Arguments go to quorls as they are.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quorls
if [ $# -gt 0 ]; then
  exec ./build/quorls "$@"
fi
if [ -n "${WAYLAND_DISPLAY:-}${DISPLAY:-}" ]; then
  exec ./build/quorls /s
fi
mkdir -p out
status=0
./build/quorls --headless --run-for 60000 --snapshot out/quorls.png /s || status=$?
[ "$status" -eq 124 ] || exit "$status"
echo "one simulated minute of the saver: $(pwd)/out/quorls.png"
