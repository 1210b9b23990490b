# What the benchmark scripts share: the Release build in build-bench/ and the
# reading of sizes. A script sets `here` (its own directory) and sources this.
#
#   BENCH_LTO=OFF     builds without link-time optimization, in a tree of its
#                     own (build-bench-nolto/), so that the two builds can be
#                     compared without rebuilding either

repo=$(dirname "$here")
case ${BENCH_LTO:-ON} in
    ON) build=$repo/build-bench ;;
    OFF) build=$repo/build-bench-nolto ;;
    *)
        echo "$(basename "$0"): BENCH_LTO must be ON or OFF: '$BENCH_LTO'" >&2
        exit 1
        ;;
esac
# The programs bench_build makes.
kallobee=$build/trelko/kallobee
genlog=$build/bench/genlog
limitlog=$build/bench/limitlog
measure=$build/bench/measure
readlog=$build/bench/readlog

die() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# bench_build LOGNAME TARGET...: builds the targets in Release (at most
# $BENCH_BUILD_JOBS, default 6, compilers at once), the output in
# the build tree's LOGNAME; on failure shows its end and stops.
bench_build() {
    local logname=$1
    shift
    mkdir -p "$build"
    echo "Building (Release, link-time optimization ${BENCH_LTO:-ON}) in $build ..."
    if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALLOBEE_TESTS=OFF -DKALLOBEE_LTO="${BENCH_LTO:-ON}" &&
        cmake --build "$build" --target "$@" -j "${BENCH_BUILD_JOBS:-6}"; } >"$build/$logname" 2>&1; then
        tail -n 30 "$build/$logname" >&2
        die "the build failed (whole output in $build/$logname)"
    fi
    local target
    for target in "$@"; do
        case $target in
            kallobee) [[ -x $kallobee ]] || die "kallobee was not built" ;;
            *) [[ -x $build/bench/$target ]] || die "$target was not built" ;;
        esac
    done
}

# bytes_of SIZE: the number of bytes, a K, M or G suffix counting in KiB, MiB or GiB.
bytes_of() {
    [[ $1 =~ ^([0-9]+)([KMG]?)$ ]] || die "the size must be a number of bytes, optionally with K, M or G: '$1'"
    local n=$((10#${BASH_REMATCH[1]}))
    case ${BASH_REMATCH[2]} in
        K) n=$((n << 10)) ;;
        M) n=$((n << 20)) ;;
        G) n=$((n << 30)) ;;
    esac
    echo "$n"
}

# A DOS text line a value.
crlf() { printf '%s\r\n' "$@"; }

# The median of numbers (the lower middle one for an even count); sort -g
# takes decimals as well as integers.
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

# bench_config FILE: the benchmark's configuration, 90 callers with two user
# names and two security levels left out, and trelko.ini naming it, in the
# current directory.
bench_config() {
    {
        crlf "The Lamplighter's Loft - Last Callers" ACTIVITY.LOG LASTCALL.BBS YES YES 90
        crlf "SYSOP DESK" "TEST ACCOUNT"     # user names left out ...
        for _ in $(seq 13); do crlf ""; done # ... and the unused slots
        crlf 255 1                           # security levels left out ...
        for _ in $(seq 13); do crlf ""; done # ... and the unused slots
    } >"$1"
    (($(wc -l <"$1") == 36)) || die "$1 does not have 36 lines"
    crlf "$1" >trelko.ini
}
