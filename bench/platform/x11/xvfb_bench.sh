# Sourced by the X11 benchmark scripts: a scratch directory removed on exit, the probe built in it, a
# profile with MaxQuorls 3000, and start_xvfb WIDTHxHEIGHT, which starts Xvfb on a free display of
# its own and points DISPLAY at it (stop_xvfb stops it). Expects $here, the scripts' folder.
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/x11_probe" "$here/x11_probe.c" -lX11
mkdir -p "$work/profile"
printf '[Screen Saver.Quorls]\nMaxQuorls=3000\n' >"$work/profile/control.ini"

start_xvfb() {
  # The server picks a free display number and writes it once it listens.
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  server=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset XSCREENSAVER_WINDOW
}

stop_xvfb() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
}
