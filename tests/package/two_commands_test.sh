#!/usr/bin/env bash
# The two commands of a new checkout, in the package tests' checkout, whose
# path holds a blank, and their build tree, whose name holds one: make demo
# writes the example's bulletin and shows its screens, and make test after
# it, in the tree that make demo configured without the tests (as it does
# where GoogleTest is not installed yet), builds the tests and runs them.
# The inner make test runs only a few quick tests, none of these.
source "$(dirname "$0")/lib.sh" "$@"

LOG=$SCRATCH/make.log
[ -f "$TREE/CMakeCache.txt" ] || fail "the tree test left no build tree in $TREE"

checkout_make "$LOG" demo BUILD="$TREE" WITH_TESTS=OFF || { show_tail "$LOG"; fail "make demo failed"; }
grep -qxF "The bulletin is $TREE/demo/LASTCALL.BBS (made from $TREE/demo/ACTIVITY.LOG by DEMO.CFG)." "$LOG" ||
    { show_tail "$LOG"; fail "make demo did not say where the bulletin is"; }
[ -s "$TREE/demo/LASTCALL.BBS" ] || fail "make demo wrote no bulletin"
grep -q '^-- screen 1: ' "$LOG" || { show_tail "$LOG"; fail "make demo showed no screen of the bulletin"; }
# The tree may hold tests built by an earlier run: what counts is that make
# demo configured it without them.
grep -qx 'KALLOBEE_TESTS:BOOL=OFF' "$TREE/CMakeCache.txt" || fail "make demo WITH_TESTS=OFF configured the tests"

checkout_make "$LOG" test BUILD="$TREE" CTEST_ARGS='-R ^DosNames\.' || { show_tail "$LOG"; fail "make test failed"; }
ran=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$LOG")
[ -n "$ran" ] && [ "$ran" -gt 0 ] || { show_tail "$LOG"; fail "make test ran no test"; }
echo "PASS"
