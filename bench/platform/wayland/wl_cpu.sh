#!/usr/bin/env bash
# The whole saver on headless sway (Debian's, pixman, no GPU) at 1920x1080 with
# a full colony (MaxQuorls 3000), beside a bare client that only changes 2,300
# pixels of an overlay surface and commits it with the whole surface damaged
# ten times a second (wl_floor: the floor of any saver there), measured the
# same way in the same run: CPU of all the program's processes and of the
# compositor per second of wall time over a measured minute, system calls a
# tick of the module process (strace), and peak resident memory of all the
# program's processes (and, beside it, their largest proportional set size
# sampled each second, which splits pages shared with each other and with the
# compositor among all that map them). Then the ratios against the targets, each marked met
# or NOT MET. Not a test. sway refuses root: as root the script runs the
# compositor and the clients as a scratch user it makes and removes.
#
#   bench/platform/wayland/wl_cpu.sh [BUILD_DIR]       BUILD_DIR holds quorls and wl_floor (default: build)
#
# MEASURE_S (60), WARMUP_S (15) and STRACE_S (10) set the measured, unmeasured and traced times.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../measure.sh
. "$here/../measure.sh"
build=$(cd "${1:-$here/../../../build}" && pwd)
measure=${MEASURE_S:-60}
warmup=${WARMUP_S:-15}
traced=${STRACE_S:-10}
width=1920
height=1080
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
# run_one KEY LABEL COMMAND...
run_one() {
  local key=$1 label=$2
  shift 2
  start "$key" "$@"
  local program=$pid
  sleep "$warmup"
  if ! kill -0 "$program" 2>/dev/null; then
    rows+=("$(printf '%-32s ended before it could be measured: %s' "$label" "$(head -c 300 "$work/$key.err")")")
    return
  fi
  local c0 s0 t0 c1 s1 t1 wall hwm calls module pss=0 now
  module=$(pgrep -P "$program" | head -n1 || true)
  c0=$(family_cpu_ms "$program"); s0=$(cpu_ms "$compositor"); t0=$(now_ms)
  for _ in $(seq "$measure"); do
    sleep 1
    now=$(family_pss_kib "$program")
    [ "$now" -gt "$pss" ] && pss=$now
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
  # A process that made itself undumpable shows its memory map to root only.
  value[$key.pss]=$(awk -v k="$pss" 'BEGIN { if (k > 0) printf "%.1f", k / 1024; else printf "-" }')
  read -r value[$key.calls] value[$key.failed] _ <<<"$calls"
  rows+=("$(printf '%-32s %9s%% %9s%% %8s MiB %8s MiB   %s (%s failed), %s in the ticking process' "$label" \
    "${value[$key.cpu]}" "${value[$key.server]}" "${value[$key.hwm]}" "${value[$key.pss]}" "${value[$key.calls]}" \
    "${value[$key.failed]}" "${value[$key.ticking]:--}")")
}

run_one quorls "quorls /s (MaxQuorls 3000)" "$work/quorls" --profile-dir "$work/profile" /s
run_one floor "wl_floor, 2300 pixels a tick" "$work/wl_floor" 2300

screen=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.1f", w * h * 4 / 1048576 }')
echo "headless sway $(sway --version | awk '{ print $3 }') (pixman) at ${width}x${height}, ${measure} s measured after ${warmup} s, CPU as a share of one core"
printf '%-32s %10s %10s %12s %12s   %s\n' "program" "its CPU" "compositor" "peak RSS" "peak PSS" \
  "system calls a tick, all its processes"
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
verdict "peak memory, all processes, MiB (two screen images + 16)" "${value[quorls.hwm]:--}" \
  "$(awk -v s="$screen" 'BEGIN { print 2 * s + 16 }')"
