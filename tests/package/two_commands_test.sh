#!/usr/bin/env bash
# The two commands of a new checkout, in one whose path holds a blank and
# with a build tree whose name holds one: make demo writes the example's
# bulletin and shows its screens, and make test after it, in the tree that
# make demo configured without the tests (as it does where GoogleTest is not
# installed yet), builds the tests and runs them. The inner make test runs
# only a few quick tests, none of these.
source "$(dirname "$0")/lib.sh" "$@"

CHECKOUT="$SCRATCH/check out"
BUILD="b uild"
LOG=$SCRATCH/make.log
copy_checkout "$CHECKOUT"
checkout_make() {
    (cd "$CHECKOUT" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u MAKEOVERRIDES make JOBS=2 BUILD="$BUILD" "$@") < /dev/null > "$LOG" 2>&1
}

checkout_make demo WITH_TESTS=OFF || { show_tail "$LOG"; fail "make demo failed"; }
grep -qxF "The bulletin is $BUILD/demo/LASTCALL.BBS (made from $BUILD/demo/ACTIVITY.LOG by DEMO.CFG)." "$LOG" ||
    { show_tail "$LOG"; fail "make demo did not say where the bulletin is"; }
[ -s "$CHECKOUT/$BUILD/demo/LASTCALL.BBS" ] || fail "make demo wrote no bulletin"
grep -q '^-- screen 1: ' "$LOG" || { show_tail "$LOG"; fail "make demo showed no screen of the bulletin"; }
[ ! -e "$CHECKOUT/$BUILD/tests" ] || fail "make demo WITH_TESTS=OFF configured the tests"

checkout_make test CTEST_ARGS='-R ^DosNames\.' || { show_tail "$LOG"; fail "make test failed"; }
ran=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$LOG")
[ -n "$ran" ] && [ "$ran" -gt 0 ] || { show_tail "$LOG"; fail "make test ran no test"; }
echo "PASS"
