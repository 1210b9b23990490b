#!/usr/bin/env bash
# make install, from the package tests' checkout, whose path holds a blank,
# and their build tree, under a prefix and a staging root that hold blanks
# too: exactly the two programs, the three man pages, the README with its
# picture, examples/, the systemd units and the manifest, which lists every
# file installed and every directory made; make uninstall, with no build
# tree there, takes every one of them away and leaves an empty prefix empty.
# Last it installs, without DESTDIR, under a prefix with a blank and one with
# a % and a $: the units test checks those installs, and the uninstall test
# removes them.
source "$(dirname "$0")/lib.sh" "$@"

STAGE="$SCRATCH/sta ge"
PREFIX="/opt/kallo bee"
LOG=$SCRATCH/make.log
for prefix in "$SCRATCH/pre fix" "$SCRATCH/odd %i \$HOME" "$SCRATCH/em pty"; do
    # An install left by an earlier run that failed half way.
    rm -rf "$prefix"
done
rm -rf "$STAGE" "$SCRATCH/elsewhere"
mkdir -p "$STAGE"
[ -f "$TREE/CMakeCache.txt" ] || fail "the tree test left no build tree in $TREE"

# Refused before anything is built: BUILD left as make's default, build/ in
# the checkout.
nl=$'\n'
while IFS='|' read -r prefix message; do
    if checkout_make "$LOG" install PREFIX="${prefix//\\n/$nl}"; then
        fail "make install took PREFIX='$prefix'"
    fi
    grep -qF "$message" "$LOG" || { show_tail "$LOG"; fail "no word on PREFIX='$prefix'"; }
    [ ! -e "$CHECKOUT/build" ] || fail "make install PREFIX='$prefix' configured a build tree"
done << 'EOF'
relative/path|PREFIX must be an absolute path, not 'relative/path'
/opt/two\nlines|PREFIX must not hold a newline
EOF

checkout_make "$LOG" install BUILD="$TREE" PREFIX="$PREFIX" DESTDIR="$STAGE" || { show_tail "$LOG"; fail "make install failed"; }
if grep -E "(Entering|Leaving) directory" "$LOG"; then fail "make install printed make's directory lines"; fi
if grep -F "Ignoring extra path" "$LOG"; then fail "a path was split at its blank"; fi

# Exactly these files, all under DESTDIR/PREFIX.
expected=$({
    printf '%s\n' bin/kallobee bin/kallobee-view \
        share/man/man1/kallobee.1 share/man/man5/kallobee.5 share/man/man1/kallobee-view.1 \
        share/doc/kallobee/README.md share/doc/kallobee/doc/bulletin.png \
        'lib/systemd/system/kallobee@.service' 'lib/systemd/system/kallobee@.timer' \
        'lib/systemd/system/kallobee@.path' share/kallobee/install_manifest.txt
    (cd "$SRC/examples" && find . -type f | sed 's|^\./|share/doc/kallobee/examples/|')
} | sed "s|^|$PREFIX/|" | sort)
actual=$(cd "$STAGE" && find . ! -type d | sed 's|^\.||' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$actual"))"

# The manifest: every file but itself, and every directory, since the
# staging root was empty; the directories end in "/".
root=$STAGE$PREFIX
manifest=$root/share/kallobee/install_manifest.txt
check_manifest() {
    local files dirs
    files=$(cd "$STAGE" && find . ! -type d | sed 's|^\.||' | grep -vxF "$PREFIX/share/kallobee/install_manifest.txt" | sort)
    dirs=$(cd "$STAGE" && find . -mindepth 1 -type d | sed 's|^\.||; s|$|/|' | sort)
    [ "$(grep -v '/$' "$manifest" | sort)" = "$files" ] || fail "$1: the manifest's files differ:
$(diff <(echo "$files") <(grep -v '/$' "$manifest" | sort))"
    [ "$(grep '/$' "$manifest" | sort)" = "$dirs" ] || fail "$1: the manifest's directories differ:
$(diff <(echo "$dirs") <(grep '/$' "$manifest" | sort))"
}
check_manifest "the first install"

# The documents as they stand in the source tree; kallobee.1 with the
# prefix's paths in the places its source marks.
for pair in doc/kallobee.5:share/man/man5/kallobee.5 doc/kallobee-view.1:share/man/man1/kallobee-view.1 \
    README.md:share/doc/kallobee/README.md doc/bulletin.png:share/doc/kallobee/doc/bulletin.png \
    'contrib/systemd/kallobee@.timer:lib/systemd/system/kallobee@.timer' \
    'contrib/systemd/kallobee@.path:lib/systemd/system/kallobee@.path'; do
    cmp -s "$SRC/${pair%%:*}" "$root/${pair#*:}" || fail "${pair#*:} is not ${pair%%:*}"
done
check_configured_page "$SRC/doc/kallobee.1" "$root/share/man/man1/kallobee.1"
for f in "$SRC"/examples/*; do
    cmp -s "$f" "$root/share/doc/kallobee/examples/$(basename "$f")" || fail "example $(basename "$f") differs"
done
for f in "$root"/share/man/man*/* "$root"/share/doc/kallobee/README.md "$root"/share/doc/kallobee/doc/* \
    "$root"/lib/systemd/system/*; do
    [ "$(stat -c %a "$f")" = 644 ] || fail "$f has mode $(stat -c %a "$f")"
done
# Every file that the installed README links to is installed beside it.
links=$(grep -oE '\]\([^)]+\)' "$root/share/doc/kallobee/README.md" | sed 's/^](//; s/)$//')
[ -n "$links" ] || fail "found no link in the README"
for link in $links; do
    case $link in *://*) continue ;; esac
    [ -f "$root/share/doc/kallobee/${link%%#*}" ] || fail "the installed README links to $link, which is not installed"
done

check_exec_start "$root/lib/systemd/system/kallobee@.service" "$PREFIX/bin"
check_versions "$root/bin"

# make uninstall finds the manifest under the DESTDIR and PREFIX it is given.
checkout_make "$LOG" uninstall PREFIX="$PREFIX" DESTDIR="$SCRATCH/elsewhere" && fail "make uninstall took another DESTDIR"
grep -qF "Nothing to uninstall: $SCRATCH/elsewhere$PREFIX/share/kallobee/install_manifest.txt" "$LOG" ||
    { show_tail "$LOG"; fail "no word on the other DESTDIR"; }
[ -f "$root/bin/kallobee" ] || fail "make uninstall with another DESTDIR removed files"

# A second install over the first keeps the directories the first one made.
checkout_make "$LOG" install BUILD="$TREE" PREFIX="$PREFIX" DESTDIR="$STAGE" ||
    { show_tail "$LOG"; fail "the second make install failed"; }
check_manifest "the second install"

# An empty prefix that exists is left empty, and there.
empty="$SCRATCH/em pty"
mkdir "$empty"
checkout_make "$LOG" install BUILD="$TREE" PREFIX="$empty" || { show_tail "$LOG"; fail "make install into '$empty' failed"; }
[ -x "$empty/bin/kallobee" ] || fail "make install put no program into '$empty'"
checkout_make "$LOG" uninstall PREFIX="$empty" || { show_tail "$LOG"; fail "make uninstall from '$empty' failed"; }
[ -d "$empty" ] || fail "make uninstall removed the prefix '$empty', which it did not make"
left=$(cd "$empty" && find . -mindepth 1)
[ -z "$left" ] || fail "make uninstall left in '$empty': $left"
rmdir "$empty"

# Installs where the units' ExecStart names a program that exists, for the
# units test: make reads $$ as one $.
checkout_make "$LOG" install BUILD="$TREE" PREFIX="$SCRATCH/pre fix" || { show_tail "$LOG"; fail "make install into '$SCRATCH/pre fix' failed"; }
check_exec_start "$SCRATCH/pre fix/lib/systemd/system/kallobee@.service" "$SCRATCH/pre fix/bin"
check_versions "$SCRATCH/pre fix/bin"
odd="$SCRATCH/odd %i \$HOME"
checkout_make "$LOG" install BUILD="$TREE" PREFIX="${odd//\$/\$\$}" || { show_tail "$LOG"; fail "make install into '$odd' failed"; }
check_exec_start "$odd/lib/systemd/system/kallobee@.service" "$odd/bin"
check_versions "$odd/bin"

# make clean removes the build trees it makes, and nothing else.
trees="build build-asan build-deb build-lint build-fuzz"
for tree in $trees; do mkdir -p "$CHECKOUT/$tree/made"; done
checkout_make "$LOG" clean || { show_tail "$LOG"; fail "make clean failed"; }
for tree in $trees; do [ ! -e "$CHECKOUT/$tree" ] || fail "make clean left $tree/"; done
[ -f "$CHECKOUT/Makefile" ] || fail "make clean removed the Makefile"

# make uninstall needs nothing of the build tree: the one that made the
# installs is set aside meanwhile.
mv "$TREE" "$SHARED/set aside" || fail "the build tree cannot be set aside"
checkout_make "$LOG" uninstall PREFIX="$PREFIX" DESTDIR="$STAGE"
status=$?
mv "$SHARED/set aside" "$TREE" || fail "the build tree cannot be put back"
[ "$status" = 0 ] || { show_tail "$LOG"; fail "make uninstall failed"; }
[ -d "$STAGE" ] || fail "make uninstall removed the staging root"
left=$(cd "$STAGE" && find . -mindepth 1)
[ -z "$left" ] || fail "make uninstall left: $left"
tail -n 1 "$LOG" | grep -qxF "Removed $manifest" || fail "make uninstall did not remove the manifest last: $(tail -n 1 "$LOG")"
checkout_make "$LOG" uninstall PREFIX="$PREFIX" DESTDIR="$STAGE" && fail "a second make uninstall found something to remove"
grep -q "Nothing to uninstall" "$LOG" || { show_tail "$LOG"; fail "no word on the missing manifest"; }
echo "PASS"
