#!/usr/bin/env bash
# Runs the whole test suite on a Debian 12 machine, installing what it needs:
# once as a plain build (and its Debian package), once under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/ensure-packages.sh"

# libmodbus and mbpoll are the independent Modbus peers; dpkg-dev builds the package.
ensure_packages "${BUILD_PACKAGES[@]}" libmodbus-dev mbpoll dpkg-dev

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
    local dir=$1; shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    # One suite at a time: several drive timers and pseudo-terminals against a deadline.
    (cd "$dir" && ctest --output-on-failure)
}

echo "== plain build =="
run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDAN_BUILD_TESTS=ON

echo "== Debian package =="
bash "$root/scripts/check-package.sh" "$root/build"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DMERIDAN_BUILD_TESTS=ON -DMERIDAN_SANITIZE=ON
