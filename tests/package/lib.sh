# Helpers of the packaging tests, which run the project's own make targets
# the way a sysop or a packager runs them, each in a scratch tree of its own.
#
# A test script sources this file with the source tree, its scratch
# directory and the project's version:
#   source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

set -u

if [ $# -lt 3 ] || [ ! -f "$1/Makefile" ]; then
    echo "FAIL: give the source tree, a scratch directory and the version" >&2
    exit 1
fi
SRC=$(cd "$1" && pwd)
SCRATCH=$2
VERSION=$3
mkdir -p "$SCRATCH"
SCRATCH=$(cd "$SCRATCH" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The project's make, started afresh in the source tree as from a shell: none
# of the make that runs the tests (its job server, its variables) leaks in.
# Its output goes to the file named first.
project_make() {
    local log=$1
    shift
    (cd "$SRC" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u MAKEOVERRIDES make "$@") > "$log" 2>&1
}

# The make output in `log` when a step failed: its last lines.
show_tail() { tail -n 30 "$1" >&2; }

# What `kallobee --version` and `kallobee-view --version` must begin with.
check_versions() {
    local bindir=$1 program first
    for program in kallobee kallobee-view; do
        [ -x "$bindir/$program" ] || fail "$bindir/$program is missing or not executable"
        first=$("$bindir/$program" --version | head -n 1) || fail "$bindir/$program --version failed"
        [ "$first" = "$program (Kallobee) $VERSION" ] || fail "$bindir/$program --version says \"$first\""
    done
    [ "$("$bindir/kallobee" --version | wc -l)" = 2 ] || fail "kallobee --version is not two lines"
}

# The systemd service's ExecStart names the program where the prefix put it.
check_exec_start() {
    local unit=$1 bindir=$2 line
    line=$(grep '^ExecStart=' "$unit") || fail "$unit has no ExecStart"
    [ "$line" = "ExecStart=$bindir/kallobee -C \${KALLOBEE_DIR} -- %i.CFG" ] || fail "$unit: $line"
    ! grep -n '@[A-Z_]*@' "$unit" || fail "$unit keeps a placeholder"
}
