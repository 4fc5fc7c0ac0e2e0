#!/usr/bin/env bash
# Builds Meridan and starts it; with no display it runs on a virtual one and
# saves a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/ensure-packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDAN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target meridan

if [ -n "${DISPLAY:-}" ]; then
    exec "$root/build/meridan"
fi

ensure_packages xvfb xauth imagemagick
shot="$root/docs/screenshot.png"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" & app=$!
    sleep 2
    import -window root "$2"
    kill $app
' _ "$root/build/meridan" "$shot"
echo "$shot"
