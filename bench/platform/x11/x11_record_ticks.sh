#!/usr/bin/env bash
# How much a time-lapse holds up the saver's ticks on Xvfb: the saver (MaxQuorls 3000) runs without
# and with --record (a frame a second), and strace times the module process's waits and writes over
# the traced seconds. Each tick is a wait that ends (poll returns), the work, and the write of what it
# drew; a frame that falls due is taken as the wait ends. Prints, per run, the work from the end of
# the first wait after a write to the next write (median, 99th percentile, most) and the time between writes (most; 100 ms is the
# rhythm). Not a test.
#
#   bench/platform/x11/x11_record_ticks.sh [BUILD_DIR]      BUILD_DIR holds the quorls binary (default: build)
#
# SIZE (1920x1080) the screen, WARMUP_S (15) and TRACE_S (30) the unmeasured and traced times.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
quorls=$(cd "$build" && pwd)/quorls
size=${SIZE:-1920x1080}
warmup=${WARMUP_S:-15}
traced=${TRACE_S:-30}

[ -x "$quorls" ] || { echo "x11_record_ticks: no quorls binary in $build" >&2; exit 2; }
for tool in Xvfb strace; do
  command -v "$tool" >/dev/null || { echo "x11_record_ticks: $tool is not installed" >&2; exit 2; }
done

. "$here/xvfb_bench.sh"
start_xvfb "$size"

# run_one LABEL EXTRA_OPTIONS...: one saver run, its module process traced.
run_one() {
  local label=$1
  shift
  "$work/x11_probe" paint
  local pid module
  read -r pid _ _ < <("$work/x11_probe" launch --status -- "$quorls" --profile-dir "$work/profile" "$@" /s)
  sleep "$warmup"
  module=$(pgrep -P "$pid" | head -n1 || true)
  if [ -z "$module" ]; then
    printf '%-40s no module process\n' "$label"
    kill -TERM "$pid" 2>/dev/null || true
    return
  fi
  timeout -s INT "$traced" strace -q -ttt -T -e trace=poll,writev -p "$module" -o "$work/trace" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  # A poll line: start time, then its duration in <...>; a writev line: start time.
  awk -v label="$label" '
    function ms(x) { return x * 1000 }
    # The first wait after a write is the one the timer ends; a frame is taken, and the input looked at, after it.
    / poll\(/ { if (!waited) { match($0, /<[0-9.]+>$/); end = $1 + substr($0, RSTART + 1, RLENGTH - 2); waited = 1 }; next }
    / writev\(/ {
      if (waited) { work[++n] = ms($1 - end); waited = 0 }
      if (last) { gap = ms($1 - last); if (gap > most_gap) most_gap = gap }
      last = $1
    }
    END {
      if (n == 0) { printf "%-40s no ticks traced\n", label; exit }
      # insertion sort: a few hundred ticks
      for (i = 2; i <= n; ++i) { v = work[i]; for (j = i - 1; j >= 1 && work[j] > v; --j) work[j + 1] = work[j]; work[j + 1] = v }
      p99 = work[int(0.99 * (n - 1)) + 1]
      printf "%-40s %6d %10.2f %10.2f %10.2f %12.1f\n", label, n, work[int((n + 1) / 2)], p99, work[n], most_gap
    }' "$work/trace"
}

echo "Xvfb at $size, MaxQuorls 3000, ${traced} s traced after ${warmup} s; ms from a wait's end to the tick's write"
printf '%-40s %6s %10s %10s %10s %12s\n' "run" "ticks" "median" "99th" "most" "most between"
run_one "quorls /s"
run_one "quorls /s --record (a frame a second)" --record "$work/run.webp"
[ -s "$work/run.webp" ] || echo "the recorded run wrote no file"
