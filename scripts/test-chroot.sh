#!/usr/bin/env bash
# A later Debian's compositors for the Wayland tests, from Debian's archive:
# a minimal system of that release built once with debootstrap into a cache
# folder outside the checkout, and programs run inside it.
#
#   test-chroot.sh path RELEASE
#       builds the system on first use (about 45 s, 530 MB) and prints its folder;
#       status 3 and one line on standard error when it cannot be built.
#   test-chroot.sh run RELEASE [--user UID:GID] [--bind DIR]... -- COMMAND...
#       runs COMMAND inside it with /proc, /dev, /dev/shm and each DIR (at the
#       same path) mounted; the mounts live in a mount namespace of the command's
#       own and go with it. The command keeps this process's id and environment.
#
# RELEASE is trixie (Debian 13: sway 1.10) or sid (unstable: sway 1.12).
# The cache is $QUORLS_CHROOT_CACHE, else /var/cache/quorls-test. Needs root.
set -euo pipefail

cache=${QUORLS_CHROOT_CACHE:-/var/cache/quorls-test}
# What each system holds; a change of the list builds it again.
packages=sway,swaybg,wayland-utils
export PATH="/usr/sbin:/usr/bin:/sbin:/bin:${PATH:-}"

die() { echo "test-chroot: $*" >&2; exit 3; }

usage() { echo "usage: $0 path RELEASE | run RELEASE [--user UID:GID] [--bind DIR]... -- COMMAND..." >&2; exit 2; }

release_ok() {
  case "$1" in trixie|sid) ;; *) echo "test-chroot: unknown release '$1' (trixie or sid)" >&2; exit 2 ;; esac
}

ensure() {
  local release=$1 root="$cache/$1"
  if [ -f "$root/.quorls-packages" ] && [ "$(cat "$root/.quorls-packages")" = "$packages" ]; then
    echo "$root"
    return
  fi
  [ "$(id -u)" -eq 0 ] || die "building the $release system needs root"
  command -v debootstrap >/dev/null || die "debootstrap is not installed (scripts/install-deps.sh)"
  mkdir -p "$cache" || die "cannot make $cache"
  # One builder at a time; the others wait for it and take what it built.
  exec 9>"$cache/.$release.lock"
  flock 9
  if [ -f "$root/.quorls-packages" ] && [ "$(cat "$root/.quorls-packages")" = "$packages" ]; then
    echo "$root"
    return
  fi
  rm -rf "$root.tmp" "$root"
  if ! debootstrap --variant=minbase --include="$packages" "$release" "$root.tmp" >"$cache/$release.log" 2>&1; then
    rm -rf "$root.tmp"
    die "debootstrap of $release failed; its log is $cache/$release.log"
  fi
  echo "$packages" >"$root.tmp/.quorls-packages"
  mv "$root.tmp" "$root"
  echo "$root"
}

[ $# -ge 2 ] || usage
command=$1 release=$2
shift 2
release_ok "$release"
case "$command" in
  path)
    [ $# -eq 0 ] || usage
    root=$(ensure "$release")
    # run needs a mount namespace of its own (not where / is no mount point, as inside a plain chroot).
    unshare --mount --propagation private -- true 2>/dev/null || die "no private mount namespace can be made here"
    echo "$root"
    ;;
  run)
    user="" binds=()
    while [ $# -gt 0 ]; do
      case "$1" in
        --user) [ $# -ge 2 ] || usage; user=$2; shift 2 ;;
        --bind) [ $# -ge 2 ] || usage; binds+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) usage ;;
      esac
    done
    [ $# -gt 0 ] || usage
    root=$(ensure "$release")
    [ "$(id -u)" -eq 0 ] || die "running in the $release system needs root"
    for dir in "${binds[@]}"; do
      [ -d "$dir" ] || die "no folder $dir to bind"
    done
    # Inside a private mount namespace: nothing mounted here outlives the command.
    exec unshare --mount --propagation private -- /bin/bash -c '
      set -e
      root=$1 user=$2 nbinds=$3
      shift 3
      mount -t proc proc "$root/proc"
      mount --rbind /dev "$root/dev"
      mount --bind /dev/shm "$root/dev/shm"
      for ((i = 0; i < nbinds; i++)); do
        mkdir -p "$root$1"
        mount --bind "$1" "$root$1"
        shift
      done
      if [ -n "$user" ]; then
        exec chroot --userspec="$user" "$root" "$@"
      fi
      exec chroot "$root" "$@"
    ' test-chroot "$root" "$user" "${#binds[@]}" "${binds[@]}" "$@"
    ;;
  *) usage ;;
esac
