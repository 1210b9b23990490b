#!/usr/bin/env bash
# make uninstall, in the package tests' checkout, removes the installs that
# the install test left under prefixes of their own, each prefix with them,
# as the install made it.
source "$(dirname "$0")/lib.sh" "$@"

LOG=$SCRATCH/uninstall.log
[ -f "$CHECKOUT/Makefile" ] || fail "the tree test left no checkout in $CHECKOUT"
for prefix in "$SCRATCH/pre fix" "$SCRATCH/odd %i \$HOME"; do
    [ -x "$prefix/bin/kallobee" ] || fail "the install test left no install in $prefix"
    (cd "$CHECKOUT" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u MAKEOVERRIDES make uninstall PREFIX="${prefix//\$/\$\$}") > "$LOG" 2>&1 ||
        { show_tail "$LOG"; fail "make uninstall of $prefix failed"; }
    [ ! -e "$prefix" ] || fail "make uninstall left in $prefix: $(cd "$prefix" && find .)"
done
echo "PASS"
