#!/bin/bash
# Makes doc/bulletin.png, the picture of the example bulletin in README.md:
# builds Kallobee, makes the bulletin of the bundled example, writes its
# screens as an HTML page with `kallobee-view --html`, and takes a picture of
# the page's first screen with headless Chromium (Debian's chromium package,
# installed when it is missing).
#
#   doc/screenshot.sh [OUTPUT.png]
#
# BUILD names the build directory (build/ by default), as in the Makefile.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
OUTPUT=${1:-$ROOT/doc/bulletin.png}
case $OUTPUT in /*) ;; *) OUTPUT=$PWD/$OUTPUT ;; esac

if ! command -v chromium > /dev/null; then
    echo "Installing Debian's chromium package"
    if [ "$(id -u)" = 0 ]; then
        apt-get update && apt-get install -y chromium
    else
        sudo apt-get update && sudo apt-get install -y chromium
    fi
fi

cmake -S "$ROOT" -B "$BUILD" -DKALLOBEE_WERROR=ON > /dev/null
cmake --build "$BUILD" --target kallobee kallobee-view -j"${JOBS:-$(nproc)}" > /dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kallobee-shot-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cp "$ROOT"/examples/* "$WORK/"
(cd "$WORK" && "$BUILD/trelko/kallobee" DEMO.CFG < /dev/null > /dev/null)
"$BUILD/trelko/kallobee-view" --html "$WORK/LASTCALL.html" "$WORK/LASTCALL.BBS"

# The window takes in the page's heading, its first screen and that
# screen's caption. A profile of its own, nothing fetched from outside; the
# sandbox cannot run as root.
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars
       --user-data-dir="$WORK/profile" --window-size=804,530 --screenshot="$OUTPUT")
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" "file://$WORK/LASTCALL.html" > "$WORK/chromium.log" 2>&1 || {
    cat "$WORK/chromium.log" >&2
    exit 1
}
[ -s "$OUTPUT" ] || { echo "no picture was written" >&2; cat "$WORK/chromium.log" >&2; exit 1; }
echo "Wrote $OUTPUT"
