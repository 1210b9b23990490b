# Helpers of the packaging tests, which run the project's own make targets
# the way a sysop or a packager runs them, each in a scratch tree of its own.
#
# A test script sources this file with the source tree, its scratch
# directory and the project's version, and, where it works in the one build
# of the package tests, that build's directory:
#   source "$(dirname "$0")/lib.sh" "$1" "$2" "$3" ["$4"]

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

# The one build of the package tests (tree_test.sh makes it): a copy of the
# source tree whose path holds a blank, and the tree that make deb configures
# for it (Release, Debian's hardening flags), whose name holds one too. It
# is kept between runs, so that a run builds only what changed, and the tests
# that use it take turns.
if [ $# -ge 4 ]; then
    mkdir -p "$4"
    SHARED=$(cd "$4" && pwd)
    CHECKOUT="$SHARED/check out"
    TREE="$SHARED/b uild"
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The project's make in the shared checkout, started afresh as from a shell:
# none of the make that runs the tests (its job server, its variables) leaks
# in, and it reads nothing from the terminal. Its output goes to the file
# named first.
checkout_make() {
    local log=$1
    shift
    (cd "$CHECKOUT" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u MAKEOVERRIDES make JOBS=4 "$@") < /dev/null > "$log" 2>&1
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

# A path as the program of a systemd command line: in double quotes, \ and "
# escaped, % doubled; systemd expands no $ there.
systemd_program() {
    local w=${1//\\/\\\\}
    w=${w//\"/\\\"}
    printf '"%s"' "${w//%/%%}"
}

# The systemd service's ExecStart names the program where the prefix put it.
check_exec_start() {
    local unit=$1 bindir=$2 line
    line=$(grep '^ExecStart=' "$unit") || fail "$unit has no ExecStart"
    [ "$line" = "ExecStart=$(systemd_program "$bindir/kallobee") -C \${KALLOBEE_DIR} -- %i.CFG" ] || fail "$unit: $line"
    ! grep -n '@[A-Z_]*@' "$unit" || fail "$unit keeps a placeholder"
}

# A copy of the source tree at $1, whose path may hold blanks: the files git
# knows or would take (the tree as it stands, uncommitted changes included),
# or, outside git, every file but the build trees.
copy_checkout() {
    local dest=$1
    rm -rf "$dest"
    mkdir -p "$dest"
    if git -C "$SRC" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
        (cd "$SRC" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar --null -T - -cf -) | tar -xf - -C "$dest"
    else
        (cd "$SRC" && tar --exclude='./build' --exclude='./build-*' -cf - .) | tar -xf - -C "$dest"
    fi
    [ -f "$dest/Makefile" ] || fail "copying the source tree to $dest failed"
}

# The installed kallobee.1 ($2) is its source ($1) with the prefix's paths
# in the places that the source marks with @KALLOBEE_...@, and formats
# without a warning.
check_configured_page() {
    local source=$1 page=$2 a b n=0
    [ "$(wc -l < "$source")" = "$(wc -l < "$page")" ] || fail "$page has other lines than $source"
    ! grep -n '@KALLOBEE_' "$page" || fail "$page keeps a placeholder"
    grep -q '@KALLOBEE_' "$source" || fail "$source marks no path of the install"
    while IFS= read -r a <&3 && IFS= read -r b <&4; do
        n=$((n + 1))
        case $a in *@KALLOBEE_*) continue ;; esac
        [ "$a" = "$b" ] || fail "$page differs from $source at line $n: $b"
    done 3< "$source" 4< "$page"
    a=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z -rLL=78n "$page" 2>&1)
    [ -z "$a" ] || fail "$page: $a"
}
