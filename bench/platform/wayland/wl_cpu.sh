#!/usr/bin/env bash
# The whole saver on headless sway (Debian's, pixman, no GPU) at 1920x1080 with
# a full colony (MaxQuorls 3000), beside a bare client that only changes 2,300
# pixels of an overlay surface and commits it with the whole surface damaged
# ten times a second (wl_floor: the floor of any saver there), measured the
# same way in the same run: CPU of all the program's processes and of the
# compositor per second of wall time over a measured minute, system calls a
# tick of the module process (strace), and peak resident memory of all the
# program's processes. Memory three ways, each the largest of samples taken
# every second: the sum of each process's resident set (which counts the shared
# screen in both the guardian and the module, and the buffers the compositor
# reads), the proportional set size (which hands part of those to the
# compositor), and each page once (every process's private pages, each shared
# mapping once), which the target is held against. The colony's size shows as
# the points the module names a tick (a creature's move is a point or two).
# Then the ratios against the targets, each marked met or NOT MET. Not a test. sway refuses root: as root the script runs the
# compositor and the clients as a scratch user it makes and removes.
#
#   bench/platform/wayland/wl_cpu.sh [BUILD_DIR]       BUILD_DIR holds quorls and wl_floor (default: build)
#
# MEASURE_S (60), GROW_S (300: the colony grows from one creature to its full size), WARMUP_S (15,
# the bare client's) and STRACE_S (10) set the measured, unmeasured and traced times; SIZE (1920x1080)
# the output's.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../measure.sh
. "$here/../measure.sh"
build=$(cd "${1:-$here/../../../build}" && pwd)
measure=${MEASURE_S:-60}
warmup=${WARMUP_S:-15}
grow=${GROW_S:-300}
traced=${STRACE_S:-10}
size=${SIZE:-1920x1080}
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "wl_cpu: SIZE is WIDTHxHEIGHT, not $size" >&2; exit 2; }
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}
desktop=$build/tests/platform/wayland/wl_desktop_window

for program in "$build/quorls" "$build/wl_floor" "$desktop"; do
  [ -x "$program" ] || { echo "wl_cpu: no $(basename "$program") in $build (cmake --build $build)" >&2; exit 2; }
done
command -v sway >/dev/null || { echo "wl_cpu: sway is not installed (scripts/install-deps.sh)" >&2; exit 2; }

work=$(mktemp -d /tmp/quorls-wl-cpu.XXXXXX)
user=""
as_user=()
started=()
cleanup() {
  local p
  for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${started[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$user" ]; then
    for _ in $(seq 50); do userdel "$user" 2>/dev/null && break; sleep 0.1; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$(id -u)" -eq 0 ]; then
  user=quorlsb$$
  useradd -M -N -d "$work" -s /bin/sh "$user"
  # setpriv changes the ids and then runs the program in its own place, so $! is the program.
  as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
fi
cp "$build/quorls" "$build/wl_floor" "$desktop" "$work/"
mkdir -p "$work/runtime" "$work/profile"
chmod 700 "$work/runtime"
printf '[Screen Saver.Quorls]\nMaxQuorls=3000\n' >"$work/profile/control.ini"
printf 'output HEADLESS-1 resolution %dx%d position 0 0\ndefault_border none\n' "$width" "$height" >"$work/sway.config"
[ -n "$user" ] && chown -R "$user" "$work"

# start NAME COMMAND...: in the background as the user, on the compositor; its pid in $pid.
start() {
  local name=$1
  shift
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-1 \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  started+=("$pid")
}
stop() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

start sway sway -c "$work/sway.config"
compositor=$pid
for _ in $(seq 100); do [ -S "$work/runtime/wayland-1" ] && break; sleep 0.1; done
[ -S "$work/runtime/wayland-1" ] || { echo "wl_cpu: sway did not start:" >&2; cat "$work/sway.err" >&2; exit 1; }
# The desktop the saver copies and eats: one window over the output in a colour with food in every channel.
start desktop "$work/wl_desktop_window" "$work/desktop.report" 0x9A8C7E
for _ in $(seq 100); do grep -q "shown $width $height" "$work/desktop.report" 2>/dev/null && break; sleep 0.1; done

declare -A value
rows=()
# The points a Damaged message names, on average over a few seconds of the module's sends.
points_per_tick() {
  command -v strace >/dev/null || { echo -; return; }
  timeout -s INT 5 strace -q -e trace=sendmsg -p "$1" -o "$work/sends.$1" 2>/dev/null || true
  # A message of 16 bytes, then 8 a rectangle and 4 a point.
  awk '/^sendmsg/ && $NF ~ /^[0-9]+$/ { n++; bytes += $NF } END { if (n) printf "%.0f", (bytes / n - 16) / 4; else printf "-" }' \
    "$work/sends.$1" 2>/dev/null || echo -
}

# run_one KEY LABEL WARMUP COMMAND...
run_one() {
  local key=$1 label=$2 wait=$3
  shift 3
  start "$key" "$@"
  local program=$pid
  sleep "$wait"
  if ! kill -0 "$program" 2>/dev/null; then
    rows+=("$(printf '%-32s ended before it could be measured: %s' "$label" "$(head -c 300 "$work/$key.err")")")
    return
  fi
  local c0 s0 t0 c1 s1 t1 wall hwm calls module pss=0 rss=0 once=0 now
  module=$(pgrep -P "$program" | head -n1 || true)
  value[$key.points]=$([ -n "$module" ] && points_per_tick "$module" || echo -)
  c0=$(family_cpu_ms "$program"); s0=$(cpu_ms "$compositor"); t0=$(now_ms)
  for _ in $(seq "$measure"); do
    sleep 1
    now=$(family_pss_kib "$program")
    [ "$now" -gt "$pss" ] && pss=$now
    now=$(family_rss_kib "$program")
    [ "$now" -gt "$rss" ] && rss=$now
    now=$(family_unique_kib "$program")
    [ "$now" -gt "$once" ] && once=$now
  done
  c1=$(family_cpu_ms "$program"); s1=$(cpu_ms "$compositor"); t1=$(now_ms)
  hwm=$(family_hwm_kib "$program")
  calls=$(calls_per_tick "$program")
  # The module process ticks; without one (the bare client) the program itself does.
  value[$key.ticking]=$(awk -v s="$traced" '$NF == "total" { printf "%.2f", $4 / (s * 10) }' \
    "$work/strace.${module:-$program}" 2>/dev/null || true)
  stop "$program"
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  value[$key.cpu]=$(awk -v a="$c0" -v b="$c1" -v w="$wall" 'BEGIN { printf "%.4f", 100 * (b - a) / w }')
  value[$key.server]=$(awk -v a="$s0" -v b="$s1" -v w="$wall" 'BEGIN { printf "%.4f", 100 * (b - a) / w }')
  value[$key.hwm]=$(awk -v k="$hwm" 'BEGIN { printf "%.1f", k / 1024 }')
  value[$key.rss]=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
  value[$key.once]=$(awk -v k="$once" 'BEGIN { printf "%.1f", k / 1024 }')
  # A process that made itself undumpable shows its memory map to root only.
  value[$key.pss]=$(awk -v k="$pss" 'BEGIN { if (k > 0) printf "%.1f", k / 1024; else printf "-" }')
  read -r value[$key.calls] value[$key.failed] _ <<<"$calls"
  rows+=("$(printf '%-32s %9s%% %9s%% %8s MiB %8s MiB %8s MiB %8s MiB %7s   %s (%s failed), %s in the ticking process' \
    "$label" "${value[$key.cpu]}" "${value[$key.server]}" "${value[$key.hwm]}" "${value[$key.rss]}" "${value[$key.pss]}" \
    "${value[$key.once]}" "${value[$key.points]}" "${value[$key.calls]}" "${value[$key.failed]}" "${value[$key.ticking]:--}")")
}

run_one quorls "quorls /s (MaxQuorls 3000)" "$grow" "$work/quorls" --profile-dir "$work/profile" /s
run_one floor "wl_floor, 2300 pixels a tick" "$warmup" "$work/wl_floor" 2300

screen=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.1f", w * h * 4 / 1048576 }')
echo "headless sway $(sway --version | awk '{ print $3 }') (pixman) at ${width}x${height}, ${measure} s measured after ${grow} s (saver) and ${warmup} s (floor), CPU as a share of one core"
printf '%-32s %10s %10s %12s %12s %12s %12s %7s   %s\n' "program" "its CPU" "compositor" "sum of HWM" "sum of RSS" \
  "PSS" "each page 1x" "points" "system calls a tick, all its processes"
printf '%s\n' "${rows[@]}"
echo "targets (wl_floor's figures are the floor any saver pays for ten commits a second here):"
if [ -n "${value[quorls.cpu]:-}" ] && [ -n "${value[floor.cpu]:-}" ]; then
  verdict "saver CPU, % (1.5 x wl_floor's)" "${value[quorls.cpu]}" \
    "$(awk -v f="${value[floor.cpu]}" 'BEGIN { print f * 1.5 }')"
  verdict "compositor CPU under quorls, % (1.0 x under wl_floor)" "${value[quorls.server]}" "${value[floor.server]}"
else
  verdict "saver CPU, % (1.5 x wl_floor's)" - -
  verdict "compositor CPU under quorls, % (1.0 x under wl_floor)" - -
fi
verdict "system calls a tick, the module process" "${value[quorls.ticking]:--}" 4
verdict "peak memory, each page once, MiB (two screens + 16)" "${value[quorls.once]:--}" \
  "$(awk -v s="$screen" 'BEGIN { print 2 * s + 16 }')"
echo "  (beside it: the sum of each process's peak RSS ${value[quorls.hwm]:--} MiB, of their RSS at once ${value[quorls.rss]:--} MiB)"
