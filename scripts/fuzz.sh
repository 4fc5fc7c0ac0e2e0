#!/usr/bin/env bash
# Fuzzes the reply check and the simulated line with libFuzzer, each for a
# while (seconds, default 60). New inputs land in build-fuzz/, not in the
# checked-in corpus; copy the ones worth keeping into fuzz/corpus/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
source "$root/scripts/ensure-packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

build="$root/build-fuzz"
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMERIDAN_FUZZ=ON -DMERIDAN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_check_reply fuzz_sim_requests

for target in check_reply sim_requests; do
    work="$build/corpus/$target"
    mkdir -p "$work"
    cp -n "$root/fuzz/corpus/$target"/* "$work/"
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" "$work"
done
