#!/usr/bin/env bash
# make deb builds kallobee_VERSION_ARCH.deb: dependencies worked out from the
# programs, no maintainer scripts, the install's files under /usr with the man
# pages and the changelog compressed; lintian finds no error in it; unpacked
# into a scratch root, its programs run; apt would install it.
source "$(dirname "$0")/lib.sh" "$@"

BUILD=$SCRATCH/build
ROOT=$SCRATCH/root
LOG=$SCRATCH/make.log
rm -rf "$ROOT"

project_make "$LOG" deb DEB_BUILD="$BUILD" JOBS=2 || { show_tail "$LOG"; fail "make deb failed"; }
if grep -E "(Entering|Leaving) directory" "$LOG"; then fail "make deb printed make's directory lines"; fi
deb=$BUILD/kallobee_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; the build tree holds: $(ls "$BUILD"/*.deb 2>/dev/null)"
grep -qF "The package is $deb" "$LOG" || fail "make deb did not say where the package is"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kallobee ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
for dep in libc6 libncursesw6 libstdc++6; do
    field Depends | grep -q "\b$dep\b" || fail "Depends lacks $dep: $(field Depends)"
done
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the control archive holds: $control"

dpkg -x "$deb" "$ROOT" || fail "dpkg -x failed"
check_versions "$ROOT/usr/bin"
check_exec_start "$ROOT/usr/lib/systemd/system/kallobee@.service" /usr/bin
for page in man5/kallobee.5 man1/kallobee-view.1; do
    cmp -s <(gzip -dc "$ROOT/usr/share/man/$page.gz") "$SRC/doc/${page#*/}" || fail "$page.gz is not doc/${page#*/}"
done
gzip -dc "$ROOT/usr/share/man/man1/kallobee.1.gz" > "$SCRATCH/kallobee.1" || fail "kallobee.1.gz does not unpack"
check_configured_page "$SRC/doc/kallobee.1" "$SCRATCH/kallobee.1"
text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou -rLL=200n "$SCRATCH/kallobee.1")
grep -qE '^ +30 4 \* \* \*  /usr/bin/kallobee -C ' <<< "$text" || fail "kallobee.1's crontab line does not name /usr/bin/kallobee"
grep -qxE ' +/usr/lib/systemd/system/kallobee@\.service' <<< "$text" || fail "kallobee.1 does not name the units under /usr/lib"
[ -f "$ROOT/usr/share/doc/kallobee/doc/bulletin.png" ] || fail "the README's picture is not installed"
doc=$ROOT/usr/share/doc/kallobee
[ -f "$doc/copyright" ] && [ -f "$doc/changelog.gz" ] && [ -f "$doc/README.md" ] || fail "$doc lacks a file: $(ls "$doc")"
(cd "$SRC/examples" && find . -type f) | while IFS= read -r f; do
    cmp -s "$SRC/examples/$f" "$doc/examples/$f" || fail "example $f differs"
done || exit 1
gzip -dc "$doc/changelog.gz" > "$SCRATCH/changelog" || fail "changelog.gz does not unpack"
[ "$(dpkg-parsechangelog -l "$SCRATCH/changelog" -S Version)" = "$VERSION" ] ||
    fail "the changelog's newest entry is not $VERSION"
# Every file that dpkg would own sits where the package's md5sums say.
(cd "$ROOT" && dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./md5sums | md5sum --quiet -c -) || fail "md5sums do not match"

# lintian: no error; its warnings are shown.
command -v lintian > /dev/null || fail "lintian is not installed (Debian package lintian)"
lintian --fail-on error "$deb" > "$SCRATCH/lintian.txt" 2>&1
status=$?
grep -v "running with root privileges" "$SCRATCH/lintian.txt"
[ "$status" = 0 ] || fail "lintian status $status"
if grep -q '^E:' "$SCRATCH/lintian.txt"; then fail "lintian reports errors"; fi

# apt resolves its dependencies (a simulation: nothing is installed).
apt-get -s install "$deb" > "$SCRATCH/apt.txt" 2>&1 || { tail -n 20 "$SCRATCH/apt.txt" >&2; fail "apt-get -s install failed"; }
grep -qE "^Inst kallobee |^kallobee is already the newest version \($VERSION\)" "$SCRATCH/apt.txt" || {
    cat "$SCRATCH/apt.txt" >&2
    fail "apt would not install kallobee"
}
echo "PASS"
