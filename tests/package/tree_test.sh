#!/usr/bin/env bash
# The one build of the package tests: the source tree copied to a checkout
# whose path holds a blank, and make deb run there into a tree whose name
# holds one too, configured as make deb configures it (Release, Debian's
# hardening flags, which lintian checks). The copy keeps each file's time,
# so that the kept tree builds again only what changed. The install, the
# two commands and the package are then tested in this checkout and tree.
source "$(dirname "$0")/lib.sh" "$@"

LOG=$SCRATCH/tree.log
copy_checkout "$CHECKOUT"
checkout_make "$LOG" deb DEB_BUILD="$TREE" || { show_tail "$LOG"; fail "make deb failed"; }
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$TREE/CMakeCache.txt" || fail "make deb configured no Release build"
grep -q '^CMAKE_CXX_FLAGS:STRING=.*-D_FORTIFY_SOURCE=' "$TREE/CMakeCache.txt" || fail "make deb left out Debian's flags"
echo "PASS"
