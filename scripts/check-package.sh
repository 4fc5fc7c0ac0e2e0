#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks what it
# holds, what it declares, and that its dependencies resolve on this system.
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)

rm -f "$build"/meridan_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/meridan_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
depends=$(dpkg-deb -f "$deb" Depends)

passes=0
failures=0
expect() {
    if eval "$2"; then
        echo "ok: $1"; passes=$((passes + 1))
    else
        echo "FAILED: $1"; failures=$((failures + 1))
    fi
}
for file in ./usr/bin/meridan ./usr/bin/meridan-sim ./usr/share/applications/meridan.desktop \
            ./usr/share/icons/hicolor/scalable/apps/meridan.svg; do
    expect "holds $file" 'grep -qx "$file" <<<"$contents"'
done
expect "holds no test or demo program" '! grep -qE "tst_|meridan-demo" <<<"$contents"'
for library in libqt5widgets5 libqt5serialport5 libc6; do
    expect "depends on $library" 'grep -q "$library" <<<"$depends"'
done
expect "installs with its dependencies" 'apt-get install -s "$deb" >/dev/null 2>&1'

echo "package $(basename "$deb"): $passes passed, $failures failed"
[ "$failures" -eq 0 ]
