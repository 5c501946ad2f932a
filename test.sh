#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build (with the Windows saver cross-built and run under Wine) and once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then,
# with clang, each fuzz target for about 20 seconds.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=$(nproc)
# The Wayland tests' later sways (Debian 13's and unstable's) come from debootstrap systems kept outside
# the checkout; built here once so no test waits for them. Where they cannot be, those cases skip and say why.
for release in trixie sid; do
  (./scripts/test-chroot.sh path "$release" >/dev/null || echo "the $release compositor's tests will skip" >&2) &
done
wait

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLS_WERROR=ON -DQUORLS_TESTS=ON -DQUORLS_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
# The Windows screen saver, cross-built, which the ctest run's "wine" test starts under Wine.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DQUORLS_WERROR=ON >/dev/null
cmake --build build-windows -j "$jobs"
cmake --build build-windows --target windows_zip windows_installer quorls_windows_tests
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORLS_SANITIZE=ON -DQUORLS_WERROR=ON -DQUORLS_TESTS=ON -DQUORLS_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Fuzzing, where clang is installed: each reader of outside input for a short while.
# A crash fails the run and leaves its input in build-fuzz/crashes/ for a regression test.
if command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLS_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_profile fuzz_input_script fuzz_png
  mkdir -p build-fuzz/crashes
  for target in fuzz_profile fuzz_input_script fuzz_png; do
    mkdir -p "build-fuzz/corpus/$target"
    dict=()
    [ "$target" = fuzz_png ] && dict=(-dict=fuzz/png.dict)
    if ! "build-fuzz/fuzz/$target" "build-fuzz/corpus/$target" "fuzz/corpus/$target" "${dict[@]}" \
        -max_total_time=20 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crashes/$target-" >"build-fuzz/$target.log" 2>&1; then
      tail -n 40 "build-fuzz/$target.log"
      echo "$target found a crash; its input is in build-fuzz/crashes/" >&2
      exit 1
    fi
  done
fi
