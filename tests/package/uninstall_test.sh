#!/usr/bin/env bash
# make uninstall removes the install that the install test left under a
# prefix of its own, and every directory of Kallobee's own with it.
source "$(dirname "$0")/lib.sh" "$@"

PREFIX=$SCRATCH/prefix
LOG=$SCRATCH/uninstall.log
[ -x "$PREFIX/bin/kallobee" ] || fail "the install test left no install in $PREFIX"
project_make "$LOG" uninstall BUILD="$SCRATCH/build" || { show_tail "$LOG"; fail "make uninstall failed"; }
left=$(cd "$PREFIX" && find . ! -type d)
[ -z "$left" ] || fail "make uninstall left: $left"
[ ! -e "$PREFIX/share/doc/kallobee" ] || fail "make uninstall left share/doc/kallobee"
echo "PASS"
