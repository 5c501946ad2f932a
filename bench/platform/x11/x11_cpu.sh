#!/usr/bin/env bash
# The whole saver on Xvfb beside one XScreenSaver hack (decayscreen at 10
# frames a second) and a bare client that only wakes ten times a second to
# send as many points as the colony changes (the floor of any saver's cost
# here), measured the same way in the same run: CPU of the
# program (all its processes) and of the X server per second of wall time
# over a measured minute with a full colony (MaxQuorls 3000), peak resident
# memory of all its processes, milliseconds from the start until the
# captured picture is on screen (its full-screen window mapped) and until
# its first tick (the status pixel painted), and system calls a tick.
# Then the ratios against the targets, each marked met or NOT MET. Not a test.
# CPU is the scheduler's nanoseconds of every thread. On a shared machine one
# minute's CPU is noisy: PAIRS runs the saver and the bare client that many
# times, one after the other, and the saver's target takes the median of the
# pairs' ratios, shown with their spread.
#
#   bench/platform/x11/x11_cpu.sh [BUILD_DIR]          BUILD_DIR holds the quorls binary (default: build)
#
# MEASURE_S (60), WARMUP_S (15), FLOOR_WARMUP_S (3) and STRACE_S (10) set the measured, unmeasured (the
# saver's and the bare client's) and traced times; SIZES ("1920x1080 3840x2160") the screens; PAIRS (5)
# the saver and bare client pairs; INSTALL_HACK=1 lets the script apt-get install the hack
# (xscreensaver-data-extra on Debian 12). strace, when installed, counts the system calls.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../measure.sh
. "$here/../measure.sh"
build=${1:-$here/../../../build}
quorls=$(cd "$build" && pwd)/quorls
measure=${MEASURE_S:-60}
warmup=${WARMUP_S:-15}
floor_warmup=${FLOOR_WARMUP_S:-3}
traced=${STRACE_S:-10}
sizes=${SIZES:-"1920x1080 3840x2160"}
pairs=${PAIRS:-5}
hack=/usr/libexec/xscreensaver/decayscreen

[ -x "$quorls" ] || { echo "x11_cpu: no quorls binary in $build" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "x11_cpu: Xvfb is not installed (scripts/install-deps.sh)" >&2; exit 2; }
if [ ! -x "$hack" ] && [ "${INSTALL_HACK:-0}" = 1 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xscreensaver-data xscreensaver-data-extra
fi

. "$here/xvfb_bench.sh"

declare -A value
rows=()
# run_one KEY LABEL PROBE_FLAG WARMUP_S COMMAND...
run_one() {
  local key=$1 label=$2 flag=$3 settle=$4
  shift 4
  local pid mapped first
  read -r pid mapped first < <("$work/x11_probe" launch $flag -- "$@")
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    rows+=("$(printf '%-12s %-28s ended before it could be measured' "$size" "$label")")
    return
  fi
  local c0 s0 t0 c1 s1 t1 wall hwm calls
  c0=$(family_cpu_ms "$pid"); s0=$(cpu_ms "$server"); t0=$(now_ms)
  sleep "$measure"
  c1=$(family_cpu_ms "$pid"); s1=$(cpu_ms "$server"); t1=$(now_ms)
  hwm=$(family_hwm_kib "$pid")
  # Traced once a screen: strace slows what it traces, so it stays out of the measured time.
  calls="- - -"
  [ -z "${value[$key.calls]:-}" ] && calls=$(calls_per_tick "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  value[$key.cpu]=$(awk -v a="$c0" -v b="$c1" -v w="$wall" 'BEGIN { printf "%.4f", 100 * (b - a) / w }')
  value[$key.server]=$(awk -v a="$s0" -v b="$s1" -v w="$wall" 'BEGIN { printf "%.4f", 100 * (b - a) / w }')
  value[$key.hwm]=$(awk -v k="$hwm" 'BEGIN { printf "%.1f", k / 1024 }')
  value[$key.mapped]=$mapped
  if [ "$calls" != "- - -" ] || [ -z "${value[$key.calls]:-}" ]; then
    read -r value[$key.calls] value[$key.failed] value[$key.ticking] <<<"$calls"
  fi
  calls="${value[$key.calls]} (${value[$key.failed]} failed, ${value[$key.ticking]} the busiest process)"
  local cpus="${value[$key.cpus]:-}"
  value[$key.cpus]="$cpus ${value[$key.cpu]}"
  rows+=("$(printf '%-12s %-28s %9s%% %9s%% %8s MiB %9s ms %9s ms  %s' "$size" "$label" "${value[$key.cpu]}" \
    "${value[$key.server]}" "${value[$key.hwm]}" "$mapped" "$first" "$calls")")
  "$work/x11_probe" paint
}

for size in $sizes; do
  width=${size%x*}
  height=${size#*x}
  start_xvfb "$size"
  "$work/x11_probe" paint
  value[$size.screen]=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.1f", w * h * 4 / 1048576 }')
  for _ in $(seq "$pairs"); do
    run_one "$size.quorls" "quorls /s (MaxQuorls 3000)" --status "$warmup" "$quorls" --profile-dir "$work/profile" /s
    # What waking ten times a second to send a tick's worth of points costs here at the least.
    run_one "$size.floor" "bare 10 Hz client, 2300 points" "" "$floor_warmup" "$work/x11_probe" ticker 2300
    value[$size.ratios]="${value[$size.ratios]:-} $(awk -v q="${value[$size.quorls.cpu]}" -v f="${value[$size.floor.cpu]}" \
      'BEGIN { printf "%.3f", (f > 0) ? q / f : 0 }')"
  done
  for program in quorls floor; do
    value[$size.$program.cpu]=$(median ${value[$size.$program.cpus]:-})
  done
  value[$size.ratio]=$(median ${value[$size.ratios]})
  if [ -x "$hack" ]; then
    run_one "$size.hack" "decayscreen -delay 100000" "" "$warmup" "$hack" -delay 100000 -geometry "${width}x${height}+0+0"
  else
    rows+=("$(printf '%-12s decayscreen: not installed (INSTALL_HACK=1 installs it)' "$size")")
  fi
  stop_xvfb
done

echo "Xvfb at 24 bits, ${measure} s measured after ${warmup} s (the bare client: ${floor_warmup} s), ${pairs} pair(s), CPU as a share of one core"
printf '%-12s %-28s %10s %10s %12s %12s %12s  %s\n' "screen" "program" "its CPU" "X server" "peak RSS" \
  "picture at" "first tick" "system calls a tick"
printf '%s\n' "${rows[@]}"

echo "targets (the bare client's figures show the floor any saver pays for ten wake-ups a second here):"
first=${sizes%% *}
if [ -n "${value[$first.hack.cpu]:-}" ] && [ -n "${value[$first.quorls.cpu]:-}" ]; then
  verdict "saver CPU, % (a third of decayscreen's at $first)" "${value[$first.quorls.cpu]}" \
    "$(awk -v h="${value[$first.hack.cpu]}" 'BEGIN { print h / 3 }')"
  verdict "X server CPU under quorls, % (a third of under decayscreen)" "${value[$first.quorls.server]}" \
    "$(awk -v h="${value[$first.hack.server]}" 'BEGIN { print h / 3 }')"
fi
for size in $sizes; do
  for program in quorls floor; do
    [ -n "${value[$size.$program.cpus]:-}" ] || continue
    printf '  %-12s %-8s CPU of the pairs, %%:%s, median %s\n' "$size" "$program" "${value[$size.$program.cpus]}" \
      "${value[$size.$program.cpu]}"
  done
  [ -n "${value[$size.ratios]:-}" ] || continue
  # shellcheck disable=SC2086
  printf '  %-12s saver / bare client of each pair:%s, median %s, spread %s\n' "$size" "${value[$size.ratios]}" \
    "${value[$size.ratio]}" "$(spread ${value[$size.ratios]})"
done
if [ -n "${value[$first.ratio]:-}" ]; then
  verdict "saver CPU at $first / the bare 10 Hz client's, median of pairs" "${value[$first.ratio]}" 1.5
fi
for size in $sizes; do
  [ "$size" != "$first" ] && [ -n "${value[$size.quorls.cpu]:-}" ] && [ -n "${value[$first.quorls.cpu]:-}" ] || continue
  verdict "saver CPU at $size, % (1.2 x its CPU at $first)" "${value[$size.quorls.cpu]}" \
    "$(awk -v f="${value[$first.quorls.cpu]}" 'BEGIN { print 1.2 * f }')"
done
for size in $sizes; do
  [ -n "${value[$size.quorls.hwm]:-}" ] || continue
  verdict "peak memory at $size, MiB (one screen image + 16)" "${value[$size.quorls.hwm]}" \
    "$(awk -v s="${value[$size.screen]}" 'BEGIN { print s + 16 }')"
done
if [ -n "${value[1920x1080.quorls.mapped]:-}" ]; then
  verdict "captured picture on screen at 1920x1080, ms" "${value[1920x1080.quorls.mapped]}" 30
fi
if [ -n "${value[$first.quorls.ticking]:-}" ]; then
  verdict "system calls a tick, of the process that ticks" "${value[$first.quorls.ticking]}" 3
  # The ticking process's three (its wait, libxcb's poll before each write, the write) are the least a tick
  # can cost through Xlib; the guardian adds its look at the board's signs of life every 5 s, 0.02 a tick.
  verdict "system calls a tick, all processes (3 + the guardian's look-ins)" "${value[$first.quorls.calls]}" 3.05
fi
