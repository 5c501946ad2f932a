#!/usr/bin/env bash
# Regenerates the pictures in docs/ with headless runs of quorls: scripted
# keys open each dialog, and the run ends (status 124) with it on the screen;
# and the time-lapse docs/quorls.webp of the saver eating the built-in picture.
# Usage: docs/make-snapshots.sh [path/to/quorls]   (default: build/quorls)
set -euo pipefail
docs="$(cd "$(dirname "$0")" && pwd)"
quorls="${1:-$docs/../build/quorls}"
[ -x "$quorls" ] || { echo "make-snapshots: no quorls at $quorls (build it, or pass its path)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One picture: NAME, the control.ini to start from, the input script, run-for, then the command line.
snap() {
  local name="$1" profile="$2" script="$3" ms="$4"
  shift 4
  rm -rf "$work/profile"
  mkdir -p "$work/profile"
  printf '%b' "$profile" > "$work/profile/control.ini"
  printf '%b' "$script" > "$work/input.txt"
  local status=0
  "$quorls" --headless --profile-dir "$work/profile" --input "$work/input.txt" --run-for "$ms" \
    --snapshot "$docs/$name" "$@" >/dev/null || status=$?
  [ "$status" -eq 124 ] || { echo "make-snapshots: $name: quorls ended with $status" >&2; exit 1; }
  echo "$docs/$name"
}

protected='[Screen Saver.Quorls]\r\nPWProtected=1\r\n'

# Configuration mode (an empty command line). The first bar has the focus;
# Shift+Tab goes backwards round the tab stops: Help..., Cancel, OK, Set Password...
snap settings-dialog.png '' '# nothing typed\n' 1000
snap about-box.png '' '500 key shift+Tab\n600 key space\n' 1500
snap change-password.png '' \
  '500 key shift+Tab\n600 key shift+Tab\n700 key shift+Tab\n800 key shift+Tab\n900 key space\n1000 type Quorl\n' 1500
# The saver, protected: a key opens the prompt over the eaten picture; a wrong password brings the notice.
snap password-prompt.png "$protected" '20000 key a\n20500 type secret\n' 21000 /s
snap invalid-password.png "$protected" '20000 key a\n20500 type secret\n21000 key Return\n' 21500 /s
snap saver.png '' '# nothing typed\n' 60000 /s

# The time-lapse at the top of the README: three simulated minutes of the built-in picture, a frame a second.
rm -rf "$work/profile"
mkdir -p "$work/profile"
status=0
"$quorls" --headless --profile-dir "$work/profile" --run-for 180000 --record-every 1000 \
  --record "$docs/quorls.webp" /s >/dev/null || status=$?
[ "$status" -eq 124 ] || { echo "make-snapshots: quorls.webp: quorls ended with $status" >&2; exit 1; }
echo "$docs/quorls.webp"
