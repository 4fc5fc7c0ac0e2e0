#!/usr/bin/env bash
# Builds everything and starts Meridan on a simulated bus of three modules.
# With no display it runs on a virtual one, saves docs/screenshot.png once
# live values show, and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/ensure-packages.sh"
# The forms are worded in Chinese: a CJK font keeps them readable.
ensure_packages "${BUILD_PACKAGES[@]}" fonts-wqy-microhei

build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDAN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

demo="$build/sim/meridan-demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$demo"
fi

ensure_packages xvfb xauth
exec xvfb-run -a -s "-screen 0 1280x800x24" "$demo" --screenshot "$root/docs/screenshot.png"
