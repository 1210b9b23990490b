#!/bin/bash
# Makes doc/bulletin.png, the picture of the example bulletin in README.md:
# builds Kallobee, makes the bulletin of the bundled example, writes its
# screens as an HTML page with `kallobee-view --html`, and takes a picture of
# the page's first screen with headless Chromium (Debian's chromium package,
# installed as contrib/make/packages.sh installs what a target needs).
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

# As every target installs its packages: through sudo -n where not root,
# not at all with KALLOBEE_NO_INSTALL=1, and a failed install stops here.
sh "$ROOT/contrib/make/packages.sh" chromium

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
