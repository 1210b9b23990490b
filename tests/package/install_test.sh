#!/usr/bin/env bash
# make install with PREFIX and DESTDIR puts exactly the two programs, the
# three man pages, the README, examples/ and the systemd units under the
# staging root, and make uninstall takes every one of them away again. Last,
# it installs under a prefix of its own without DESTDIR: the units test
# checks that install, and the uninstall test removes it.
source "$(dirname "$0")/lib.sh" "$@"

BUILD=$SCRATCH/build
STAGE=$SCRATCH/stage
PREFIX=/opt/kallobee-test
LOG=$SCRATCH/make.log
rm -rf "$STAGE" "$SCRATCH/prefix"

if project_make "$LOG" install BUILD="$BUILD" PREFIX=relative/path; then
    fail "make install took a relative PREFIX"
fi
grep -q "PREFIX must be an absolute path" "$LOG" || { show_tail "$LOG"; fail "no word on the relative PREFIX"; }

project_make "$LOG" install BUILD="$BUILD" PREFIX="$PREFIX" DESTDIR="$STAGE" JOBS=2 || {
    show_tail "$LOG"
    fail "make install failed"
}
if grep -E "(Entering|Leaving) directory" "$LOG"; then fail "make install printed make's directory lines"; fi

# Exactly these files, all under DESTDIR/PREFIX.
expected=$({
    printf '%s\n' bin/kallobee bin/kallobee-view \
        share/man/man1/kallobee.1 share/man/man5/kallobee.5 share/man/man1/kallobee-view.1 \
        share/doc/kallobee/README.md \
        'lib/systemd/system/kallobee@.service' 'lib/systemd/system/kallobee@.timer' \
        'lib/systemd/system/kallobee@.path'
    (cd "$SRC/examples" && find . -type f | sed 's|^\./|share/doc/kallobee/examples/|')
} | sed "s|^|$PREFIX/|" | sort)
actual=$(cd "$STAGE" && find . ! -type d | sed 's|^\.||' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$actual"))"

# The documents as they stand in the source tree.
root=$STAGE$PREFIX
for pair in doc/kallobee.1:share/man/man1/kallobee.1 doc/kallobee.5:share/man/man5/kallobee.5 \
    doc/kallobee-view.1:share/man/man1/kallobee-view.1 README.md:share/doc/kallobee/README.md \
    'contrib/systemd/kallobee@.timer:lib/systemd/system/kallobee@.timer' \
    'contrib/systemd/kallobee@.path:lib/systemd/system/kallobee@.path'; do
    cmp -s "$SRC/${pair%%:*}" "$root/${pair#*:}" || fail "${pair#*:} is not ${pair%%:*}"
done
for f in "$SRC"/examples/*; do
    cmp -s "$f" "$root/share/doc/kallobee/examples/$(basename "$f")" || fail "example $(basename "$f") differs"
done
for f in "$root"/share/man/man*/* "$root"/share/doc/kallobee/README.md "$root"/lib/systemd/system/*; do
    [ "$(stat -c %a "$f")" = 644 ] || fail "$f has mode $(stat -c %a "$f")"
done

check_exec_start "$root/lib/systemd/system/kallobee@.service" "$PREFIX/bin"
check_versions "$root/bin"

# make uninstall removes what make install put, under the same DESTDIR.
project_make "$LOG" uninstall BUILD="$BUILD" DESTDIR="$SCRATCH/elsewhere" && fail "make uninstall took another DESTDIR"
grep -q "not '$SCRATCH/elsewhere'" "$LOG" || { show_tail "$LOG"; fail "no word on the other DESTDIR"; }
[ -f "$root/bin/kallobee" ] || fail "make uninstall with another DESTDIR removed files"
project_make "$LOG" uninstall BUILD="$BUILD" || { show_tail "$LOG"; fail "make uninstall failed"; }
left=$(cd "$STAGE" && find . ! -type d)
[ -z "$left" ] || fail "make uninstall left: $left"
[ ! -e "$root/share/doc/kallobee" ] || fail "make uninstall left share/doc/kallobee"
project_make "$LOG" uninstall BUILD="$BUILD" && fail "a second make uninstall found something to remove"
grep -q "Nothing to uninstall" "$LOG" || { show_tail "$LOG"; fail "no word on the missing manifest"; }

# An install where the units' ExecStart names a program that exists.
project_make "$LOG" install BUILD="$BUILD" PREFIX="$SCRATCH/prefix" JOBS=2 || {
    show_tail "$LOG"
    fail "make install into $SCRATCH/prefix failed"
}
check_exec_start "$SCRATCH/prefix/lib/systemd/system/kallobee@.service" "$SCRATCH/prefix/bin"
check_versions "$SCRATCH/prefix/bin"
echo "PASS"
