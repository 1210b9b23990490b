#!/usr/bin/env bash
# What a text costs --explain: the report on a text beside the whole report.
#
#   bench/explain.sh [BYTES]    the large log, default 1073741824 (1 GiB); K, M, G
#   BENCH_RUNS=N                repetitions of each measured command (default 5)
#   BENCH_NAMES=N               distinct caller names of the second log (default 300000)
#
# Builds kallobee and the benchmark programs in Release (build-bench/), makes
# two logs in build-bench/explain/ and times kallobee on all cores there:
#   the benchmark's log (bench/genlog, BYTES): --explain, and --explain=TEXT
#     with a TEXT of 100,000, 100 and 14 characters that no header line holds
#     (the longest is longer than a header line, the others are sought, and
#     the nearest names are looked for among the newest callers');
#   a log of BENCH_NAMES callers, each of a name of its own, one record each
#     (made here): --explain, and --explain=TEXT with a TEXT of 10, 100,
#     1,000 and 10,000 characters that no header line holds.
# Reported are the median of the runs and, in brackets, the best, and the
# ratio of the medians to --explain on the same log. Target: on the large
# log, a TEXT of 100,000 characters takes at most 1.5 times --explain. A
# missed target is reported, not an error: the exit status is 0 unless
# something failed to build or run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
work=$build/explain

bytes=$(bytes_of "${1:-${BENCH_BYTES:-1073741824}}")
((bytes >= 4096)) || die "the size must be at least 4096 bytes"
runs=${BENCH_RUNS:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number: '$runs'"
names=${BENCH_NAMES:-300000}
[[ $names =~ ^[1-9][0-9]*$ ]] || die "BENCH_NAMES must be a positive number: '$names'"

bench_build explain-build.log kallobee genlog measure

mkdir -p "$work/large" "$work/names"
large=$work/large/ACTIVITY.LOG
if [[ ! -f $large || $(stat -c %s "$large") != "$bytes" || $large -ot $here/genlog.cpp ]]; then
    echo "Generating $large ($bytes bytes) ..."
    "$genlog" "$large" "$bytes" >/dev/null || die "genlog failed"
fi
(cd "$work/large" && bench_config BENCH.CFG)

echo "Making $work/names/ACTIVITY.LOG ($names callers) ..."
LC_ALL=C awk -v n="$names" 'BEGIN {
    split("Ansel Brisa Corvin Dalia Elric Fenna Gideon Hollis Ilka Jorund", first, " ")
    split("Ashgrove Brackwater Coldridge Dunstable Elsworth Fallowby Greythorne Hapsfield", last, " ")
    sep = "----------------------------------------"
    for (i = 0; i < n; ++i) {
        # A name of its own: a first and a last name and a number.
        name = first[i % 10 + 1] " " last[int(i / 10) % 8 + 1] int(i / 80)
        printf "%s\r\n%02d:%02d %s [20] - Millbrook Cove, RN at 2400 bps 04/16/97\r\n", sep, int(i / 60) % 24, i % 60, name
        printf "      Read the operator%cs news\r\n      Logged: %d min\r\n", 39, 1 + i % 90
    }
}' >"$work/names/ACTIVITY.LOG"
(cd "$work/names" && bench_config BENCH.CFG)

text_of() { head -c "$1" /dev/zero | tr '\0' q; }  # N characters that no header line holds

# median_of DIR ARG...: the median and best seconds of kallobee ARG... BENCH.CFG in DIR.
median_of() {
    local dir=$1
    shift
    local report=$work/measure.txt times=() run
    for ((run = 1; run <= runs; ++run)); do
        rm -f "$report"
        (cd "$dir" && env -u KALLOBEE_JOBS "$measure" -o "$report" -s "$work/report.txt" "$kallobee" "$@" BENCH.CFG) || true
        local _s seconds _k _kb _t status
        read -r _s seconds _k _kb _t status <"$report"
        ((status == 0)) || die "kallobee $1 ended with status $status (its report: $work/report.txt)"
        times+=("$seconds")
    done
    echo "$(median "${times[@]}") $(printf '%s\n' "${times[@]}" | sort -g | head -n 1)"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
printf '%-44s %-22s %s\n' "" "seconds, median (best)" "/ --explain"
line() {  # NAME MEDIAN BEST BASE
    printf '  %-42s %-22s %s\n' "$1" "$2 ($3)" "$(awk -v a="$2" -v b="$4" 'BEGIN { printf "%.3f", a / b }')"
}
echo "The benchmark's log, $bytes bytes:"
read -r base base_best < <(median_of "$work/large" --explain)
line "--explain" "$base" "$base_best" "$base"
long_ratio=0
for length in 100000 100 14; do
    read -r med bst < <(median_of "$work/large" "--explain=$(text_of "$length")")
    line "--explain=TEXT, $length characters" "$med" "$bst" "$base"
    if ((length == 100000)); then long_ratio=$(awk -v a="$med" -v b="$base" 'BEGIN { printf "%.3f", a / b }'); fi
done
echo "A log of $names callers of a name each, $(stat -c %s "$work/names/ACTIVITY.LOG") bytes:"
read -r nbase nbase_best < <(median_of "$work/names" --explain)
line "--explain" "$nbase" "$nbase_best" "$nbase"
for length in 10 100 1000 10000; do
    read -r med bst < <(median_of "$work/names" "--explain=$(text_of "$length")")
    line "--explain=TEXT, $length characters" "$med" "$bst" "$nbase"
done
echo "Load: $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after (1, 5, 15 minutes); $(nproc) cores"
verdict=$(awk -v r="$long_ratio" 'BEGIN { print (r <= 1.5 ? "met" : "MISSED") }')
echo "--explain=TEXT of 100,000 characters / --explain on the large log: $long_ratio (target <= 1.5: $verdict)"
exit 0
