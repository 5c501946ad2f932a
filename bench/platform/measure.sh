# Measurements the display benchmarks share (sourced by x11/x11_cpu.sh and wayland/wl_cpu.sh):
# CPU and peak memory of a process and its descendants, system calls a tick under strace, and the
# verdict line of a target. calls_per_tick uses the caller's $work (a scratch folder) and $traced (seconds).

# CPU milliseconds a process has used, to the nanosecond: the scheduler's run time of each of its threads
# (a thread that has ended is no longer counted); the 10 ms clock ticks of stat where the kernel keeps none.
cpu_ms() {
  local threads=("/proc/$1"/task/*/schedstat)
  if [ -r "${threads[0]}" ]; then
    awk '{ ns += $1 } END { printf "%.6f\n", ns / 1e6 }' "${threads[@]}" 2>/dev/null
  else
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.3f\n", ($12 + $13) * 1000 / hz }' "/proc/$1/stat"
  fi
}
now_ms() { awk '{ printf "%.3f\n", $1 * 1000 }' /proc/uptime; }
# A process and all its descendants.
family() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid" 2>/dev/null || true); do family "$child"; done
}
family_cpu_ms() {
  local total=0 p
  for p in $(family "$1"); do total=$(awk -v a="$total" -v b="$(cpu_ms "$p" 2>/dev/null || echo 0)" 'BEGIN { print a + b }'); done
  echo "$total"
}
family_hwm_kib() {
  local total=0 p
  for p in $(family "$1"); do
    total=$((total + $(awk '/^VmHWM:/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
family_rss_kib() {
  local total=0 p
  for p in $(family "$1"); do
    total=$((total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# Proportional set size now: shared pages (a screen two processes map) counted once, split between them.
family_pss_kib() {
  local total=0 p
  for p in $(family "$1"); do
    total=$((total + $(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
# Memory now with each page counted once: every process's private pages, and each mapping that is
# shared (a file, a memfd such as a shared screen or a wl_shm pool) once however many processes of
# the family map it, at the most any of them has resident. Pages of such a mapping that only another
# program (the compositor) touched are not counted; a private anonymous mapping is its process's own.
family_unique_kib() {
  local files=() p
  for p in $(family "$1"); do [ -r "/proc/$p/smaps" ] && files+=("/proc/$p/smaps"); done
  [ "${#files[@]}" -gt 0 ] || { echo 0; return; }
  awk '/^[0-9a-f]+-[0-9a-f]+ / { key = ($5 == 0) ? FILENAME " " $1 : $4 " " $5 " " $3; next }
    /^Private_(Clean|Dirty):/ { private += $2; next }
    /^Shared_(Clean|Dirty):/ { here[FILENAME " " key] += $2; keys[FILENAME " " key] = key; next }
    END {
      for (k in here) if (here[k] > shared[keys[k]]) shared[keys[k]] = here[k]
      for (k in shared) total += shared[k]
      printf "%d\n", private + total
    }' "${files[@]}" 2>/dev/null || echo 0
}
# System calls a tick (10 a second): strace's count over the traced seconds, each process traced on its
# own at the same time. Prints the sum over all the program's processes, the failed ones, and the most
# any one process made (for the saver: the module process, which ticks; its guardian only looks in).
calls_per_tick() {
  command -v strace >/dev/null || { echo "- - -"; return; }
  local p
  rm -f "$work"/strace.*
  for p in $(family "$1"); do
    timeout -s INT "$traced" strace -c -q -p "$p" -o "$work/strace.$p" 2>/dev/null &
  done
  wait
  awk -v s="$traced" 'FNR == 1 { file++ } $NF == "total" { calls[file] = $4; errors += NF == 6 ? $5 : 0 }
    END {
      if (file == 0) { print "- - -"; exit }
      for (f in calls) { sum += calls[f]; if (calls[f] > most) most = calls[f] }
      printf "%.2f %.2f %.2f\n", sum / (s * 10), errors / (s * 10), most / (s * 10)
    }' "$work"/strace.* 2>/dev/null || echo "- - -"
}
# The smallest and the largest of some numbers, as "LOW-HIGH"; nothing for none.
spread() {
  [ $# -gt 0 ] || return 0
  printf '%s\n' "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.3f-%.3f\n", low, high }'
}
# The middle of some numbers (the mean of the middle two of an even count); nothing for none.
median() {
  [ $# -gt 0 ] || return 0
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); printf "%.4f\n", NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2 }'
}
# verdict NAME HAVE LIMIT: "met" when HAVE <= LIMIT (numbers); "unknown" when either is missing.
verdict() {
  if [ -z "$2" ] || [ -z "$3" ] || [ "$2" = - ] || [ "$3" = - ]; then printf '  %-58s unknown\n' "$1"; return; fi
  awk -v n="$1" -v h="$2" -v l="$3" 'BEGIN { printf "  %-58s %10.3f <= %-10.3f %s\n", n, h, l, (h <= l) ? "met" : "NOT MET" }'
}
