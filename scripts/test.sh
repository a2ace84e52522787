#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds; in between,
# builds the programs alone without Qt, tests and benchmarks; as root (CI),
# also builds the Debian package, installs it, tries it and purges it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-debian.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

# The switches that leave parts out: without the window program, the tests
# and the benchmarks, the programs and libraries still build (no Qt, no
# GoogleTest).
cmake -S "$root" -B "$root/build-minimal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEK_WITH_QT=OFF -DZEK_BUILD_TESTS=OFF -DZEK_BUILD_BENCH=OFF
cmake --build "$root/build-minimal" -j "$jobs"

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEK_SANITIZE=ON -DZEK_BUILD_BENCH=OFF
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

if [ "$(id -u)" -eq 0 ]; then
  "$root/scripts/package-test.sh"
else
  echo "Not root: the package test (it installs and purges the package) is left out; run scripts/package-test.sh as root."
fi
