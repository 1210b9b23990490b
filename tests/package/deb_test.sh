#!/usr/bin/env bash
# make deb builds kallobee_VERSION_ARCH.deb: dependencies worked out from the
# programs, the install's files under /usr with the man pages and the
# changelog compressed; lintian finds neither error nor warning in it;
# unpacked into a scratch root, its programs run; apt would install it. Its
# prerm and postrm, run with a stub systemctl, stop the units' instances on
# removal and remove the links that enabled them.
# It is made again in the package tests' build tree, which the tests before
# it may have configured otherwise.
source "$(dirname "$0")/lib.sh" "$@"

BUILD=$TREE
ROOT=$SCRATCH/root
LOG=$SCRATCH/make.log
rm -rf "$ROOT"
[ -f "$TREE/CMakeCache.txt" ] || fail "the tree test left no build tree in $TREE"

checkout_make "$LOG" deb DEB_BUILD="$BUILD" || { show_tail "$LOG"; fail "make deb failed"; }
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
[ "$control" = "control md5sums postrm prerm " ] || fail "the control archive holds: $control"
for script in prerm postrm; do
    mode=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv "./$script" | cut -c1-10)
    [ "$mode" = -rwxr-xr-x ] || fail "$script has mode $mode"
done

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
[ -f "$ROOT/usr/share/lintian/overrides/kallobee" ] || fail "the lintian overrides are not installed"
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

# lintian: no error, no warning, and the overrides all used.
command -v lintian > /dev/null || fail "lintian is not installed (Debian package lintian)"
lintian --fail-on error,warning "$deb" > "$SCRATCH/lintian.txt" 2>&1
status=$?
grep -v "running with root privileges" "$SCRATCH/lintian.txt"
[ "$status" = 0 ] || fail "lintian status $status"
if grep -qE '^[EW]:|unused-override|mismatched-override' "$SCRATCH/lintian.txt"; then fail "lintian reports the lines above"; fi

# apt resolves its dependencies (a simulation: nothing is installed).
apt-get -s install "$deb" > "$SCRATCH/apt.txt" 2>&1 || { tail -n 20 "$SCRATCH/apt.txt" >&2; fail "apt-get -s install failed"; }
grep -qE "^Inst kallobee |^kallobee is already the newest version \($VERSION\)" "$SCRATCH/apt.txt" || {
    cat "$SCRATCH/apt.txt" >&2
    fail "apt would not install kallobee"
}
# prerm and postrm as dpkg runs them, with the two paths they look at moved
# under a scratch root: /run/systemd/system, there while systemd runs, and
# /etc/systemd/system, where enabling an instance makes its links.
FAKE=$SCRATCH/maint
rm -rf "$FAKE"
mkdir -p "$FAKE/bin"
dpkg-deb -e "$deb" "$FAKE/control" || fail "dpkg-deb -e failed"
for script in prerm postrm; do
    sed -e "s|/run/systemd/system|$FAKE/run/systemd/system|g" -e "s|/etc/systemd/system|$FAKE/etc/systemd/system|g" \
        "$FAKE/control/$script" > "$FAKE/$script"
    ! cmp -s "$FAKE/control/$script" "$FAKE/$script" || fail "$script names neither /run/systemd/system nor /etc/systemd/system"
done
cat > "$FAKE/bin/systemctl" << 'EOF'
#!/bin/sh
echo "systemctl $*" >> "$CALLS"
[ -z "$SYSTEMCTL_FAILS" ]
EOF
chmod +x "$FAKE/bin/systemctl"
# A sysop's enabled instances, and what else stands there.
links() {
    rm -rf "$FAKE/etc"
    mkdir -p "$FAKE/etc/systemd/system/timers.target.wants" "$FAKE/etc/systemd/system/paths.target.wants" \
        "$FAKE/etc/systemd/system/kallobee@NIGHTLY.service.d"
    ln -s /usr/lib/systemd/system/kallobee@.timer "$FAKE/etc/systemd/system/timers.target.wants/kallobee@NIGHTLY.timer"
    ln -s /usr/lib/systemd/system/kallobee@.path "$FAKE/etc/systemd/system/paths.target.wants/kallobee@NIGHTLY.path"
    ln -s /usr/lib/systemd/system/other.timer "$FAKE/etc/systemd/system/timers.target.wants/other.timer"
    echo "[Service]" > "$FAKE/etc/systemd/system/kallobee@NIGHTLY.service.d/override.conf"
}
left() { (cd "$FAKE/etc/systemd/system" && find . ! -type d | sort | tr '\n' ' '); }
all_links="./kallobee@NIGHTLY.service.d/override.conf ./paths.target.wants/kallobee@NIGHTLY.path ./timers.target.wants/kallobee@NIGHTLY.timer ./timers.target.wants/other.timer "
others="./kallobee@NIGHTLY.service.d/override.conf ./timers.target.wants/other.timer "
stop="systemctl stop kallobee@*.timer kallobee@*.path kallobee@*.service"
failures=0
# script | arguments | systemd running | systemctl fails | calls | what is left
while IFS='|' read -r script arguments running fails calls remains; do
    rm -rf "$FAKE/run"
    [ "$running" = no ] || mkdir -p "$FAKE/run/systemd/system"
    links
    CALLS=$FAKE/calls
    : > "$CALLS"
    env CALLS="$CALLS" SYSTEMCTL_FAILS="$fails" PATH="$FAKE/bin:$PATH" sh "$FAKE/$script" $arguments
    status=$?
    problem=
    [ "$status" = 0 ] || problem="status $status"
    [ "$(cat "$CALLS")" = "$calls" ] || problem="$problem; called '$(cat "$CALLS")', not '$calls'"
    [ "$(left)" = "$remains" ] || problem="$problem; left '$(left)', not '$remains'"
    if [ -n "$problem" ]; then
        echo "FAIL: $script $arguments (systemd running: $running): $problem" >&2
        failures=$((failures + 1))
    fi
done << EOF
prerm|remove|yes||$stop|$all_links
prerm|remove|yes|1|$stop|$all_links
prerm|remove|no|||$all_links
prerm|upgrade $VERSION|yes|||$all_links
prerm|failed-upgrade $VERSION|yes|||$all_links
prerm|deconfigure in-favour other 1.0|yes|||$all_links
postrm|remove|yes||systemctl daemon-reload|$others
postrm|purge|yes||systemctl daemon-reload|$others
postrm|purge|yes|1|systemctl daemon-reload|$others
postrm|remove|no|||$all_links
postrm|upgrade $VERSION|yes|||$all_links
postrm|abort-install|yes|||$all_links
postrm|disappear other 1.0|yes|||$all_links
EOF
[ "$failures" = 0 ] || fail "$failures runs of the maintainer scripts above"
echo "PASS"
