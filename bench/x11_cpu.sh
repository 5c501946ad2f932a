#!/usr/bin/env bash
# The whole saver (its processes) on a 1920x1080 Xvfb: its CPU and the X server's per
# second of wall time over a measured minute with a full colony (MaxQuorls
# 3000), its peak resident memory, and the time from start to the first frame,
# beside one XScreenSaver hack (decayscreen at 10 frames a second) measured in
# the same way, so the figures compare within one run. Not a test.
#
#   bench/x11_cpu.sh [BUILD_DIR]          BUILD_DIR holds the quorls binary (default: build)
#
# MEASURE_S (60) and WARMUP_S (15) set the measured and the unmeasured time;
# INSTALL_HACK=1 lets the script apt-get install the hack (xscreensaver-data-extra on Debian 12).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
quorls=$(cd "$build" && pwd)/quorls
measure=${MEASURE_S:-60}
warmup=${WARMUP_S:-15}
width=1920
height=1080
hack=/usr/libexec/xscreensaver/decayscreen

[ -x "$quorls" ] || { echo "x11_cpu: no quorls binary in $build" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "x11_cpu: Xvfb is not installed (scripts/install-deps.sh)" >&2; exit 2; }
if [ ! -x "$hack" ] && [ "${INSTALL_HACK:-0}" = 1 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xscreensaver-data xscreensaver-data-extra
fi

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/x11_probe" "$here/x11_probe.c" -lX11

# The server picks a free display number and writes it once it listens.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset XSCREENSAVER_WINDOW
"$work/x11_probe" paint

mkdir -p "$work/profile"
printf '[Screen Saver.Quorls]\nMaxQuorls=3000\n' >"$work/profile/control.ini"

# A process and its children: a saver on its own display is a guardian and its module process.
family() {
  echo "$1"
  awk -v parent="$1" '{ sub(/^.*\) /, ""); if ($2 == parent) { split(FILENAME, part, "/"); print part[3] } }' \
    /proc/[0-9]*/stat 2>/dev/null
}

# CPU milliseconds a process has used: the scheduler's nanoseconds when the kernel keeps them.
cpu_ms_of() {
  if [ -r "/proc/$1/schedstat" ]; then
    awk '{ printf "%.3f\n", $1 / 1e6 }' "/proc/$1/schedstat"
  else
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.3f\n", ($12 + $13) * 1000 / hz }' "/proc/$1/stat"
  fi
}
cpu_ms() {
  local total=0 p
  for p in $(family "$1"); do total=$(awk -v a="$total" -v b="$(cpu_ms_of "$p")" 'BEGIN { print a + b }'); done
  echo "$total"
}
now_ms() { awk '{ printf "%.3f\n", $1 * 1000 }' /proc/uptime; }
percent() { awk -v used="$1" -v wall="$2" 'BEGIN { printf "%.3f%%", 100 * used / wall }'; }

results=()
run_one() {
  local label=$1 flag=$2
  shift 2
  local pid mapped first
  read -r pid mapped first < <("$work/x11_probe" launch $flag -- "$@")
  sleep "$warmup"
  if ! kill -0 "$pid" 2>/dev/null; then
    results+=("$(printf '%-34s ended before it could be measured' "$label")")
    return
  fi
  local c0 s0 t0 c1 s1 t1 hwm
  c0=$(cpu_ms "$pid"); s0=$(cpu_ms "$server"); t0=$(now_ms)
  sleep "$measure"
  c1=$(cpu_ms "$pid"); s1=$(cpu_ms "$server"); t1=$(now_ms)
  hwm=$(for p in $(family "$pid"); do cat "/proc/$p/status"; done |
    awk '/^VmHWM:/ { kib += $2 } END { printf "%.1f MiB", kib / 1024 }')
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  local wall
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  results+=("$(printf '%-34s %10s %12s %12s %8s ms %9s ms' "$label" \
    "$(percent "$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')" "$wall")" \
    "$(percent "$(awk -v a="$s0" -v b="$s1" 'BEGIN { print b - a }')" "$wall")" \
    "$hwm" "$mapped" "$first")")
  "$work/x11_probe" paint
}

run_one "quorls /s (MaxQuorls 3000)" --status "$quorls" --profile-dir "$work/profile" /s
if [ -x "$hack" ]; then
  run_one "decayscreen -delay 100000" "" "$hack" -delay 100000 -geometry "${width}x${height}+0+0"
else
  results+=("decayscreen: not installed (INSTALL_HACK=1 installs it)")
fi

screen_mib=$(awk -v w=$width -v h=$height 'BEGIN { printf "%.1f", w * h * 4 / 1048576 }')
echo "Xvfb ${width}x${height}x24, ${measure} s measured after ${warmup} s, CPU as a share of one core"
printf '%-34s %10s %12s %12s %11s %12s\n' "program" "its CPU" "X server CPU" "peak RSS" "on screen" "first tick"
printf '%s\n' "${results[@]}"
echo "targets: saver < 0.2%, X server < 0.3%, peak RSS < 2 x ${screen_mib} + 30 MiB," \
  "first frame < 150 ms"
