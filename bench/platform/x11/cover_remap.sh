#!/usr/bin/env bash
# How long the desktop shows when another client takes the saver's cover away:
# on Xvfb with the screen below the largest size RandR allows (so the cover is
# larger than the screen), without a window manager and under openbox, a
# protected saver runs over a window of another program in a colour nothing
# else uses; the probe unmaps, destroys, moves, resizes, lowers, reparents and
# shapes the cover, and unmaps it once it is no longer override-redirect,
# ROUNDS times each, and reads a pixel back to back until the colour is gone.
# Prints the median and the longest time in ms and how many of the rounds
# showed the colour at all. Not a test.
#
#   bench/platform/x11/cover_remap.sh [BUILD_DIR]      ROUNDS (default 50)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
quorls=$(cd "$build" && pwd)/quorls
rounds=${ROUNDS:-50}

[ -x "$quorls" ] || { echo "cover_remap: no quorls binary in $build" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "cover_remap: Xvfb is not installed (scripts/install-deps.sh)" >&2; exit 2; }

work=$(mktemp -d)
server=""
manager=""
saver=""
cleanup() {
  for p in $saver $manager $server; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/cover_probe" "$here/cover_probe.c" -lX11 -lXext
mkdir -p "$work/profile"
printf '[Screen Saver.Quorls]\nPWProtected=1\n' >"$work/profile/control.ini"

# summary LABEL FILE: median, longest, rounds that showed the colour.
summary() {
  sort -n "$2" | awk -v l="$1" '{ t[NR] = $1; if ($2 > 0) shown++ }
    END { printf "  %-40s median %7.3f ms  longest %7.3f ms  desktop seen in %d of %d rounds\n", l, t[int((NR + 1) / 2)], t[NR], shown, NR }'
}

for wm in none openbox; do
  if [ "$wm" = openbox ] && ! command -v openbox >/dev/null; then
    echo "  openbox is not installed (scripts/install-deps.sh)"
    continue
  fi
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  server=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset XSCREENSAVER_WINDOW
  # Xvfb's output keeps its size, so xrandr complains, but the screen does shrink.
  xrandr --fb 1280x720 >/dev/null 2>&1 || true
  if [ "$wm" = openbox ]; then
    openbox >/dev/null 2>&1 &
    manager=$!
    sleep 1
  fi
  for how in unmap destroy move resize lower reparent shape unmanage; do
    "$quorls" --profile-dir "$work/profile" /s 2>"$work/stderr" &
    saver=$!
    "$work/cover_probe" "$rounds" "$how" >"$work/$how" || { echo "cover_remap: the probe failed" >&2; cat "$work/stderr" >&2; }
    kill -TERM "$saver" 2>/dev/null || true
    wait "$saver" 2>/dev/null || true
    saver=""
    summary "$how, window manager: $wm" "$work/$how"
  done
  [ -n "$manager" ] && { kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true; manager=""; }
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
done
