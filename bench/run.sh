#!/usr/bin/env bash
# Benchmark of the generation run over a large activity log.
#
#   bench/run.sh [BYTES]        BYTES, or $BENCH_BYTES, default 1073741824 (1 GiB);
#                               a K, M or G suffix counts in KiB, MiB or GiB
#   BENCH_RUNS=N                repetitions of each measured command (default 5)
#
# Builds kallobee and the benchmark programs in Release (build-bench/),
# generates the log with bench/genlog in build-bench/data/ (kept and reused while
# its size and the generator stay the same), writes the configuration BENCH.CFG
# and trelko.ini beside it, warms the page cache and then runs, alternately,
#   grep -c '^----' ACTIVITY.LOG      (LC_ALL=C)
#   kallobee BENCH.CFG                (standard output to a file)
# BENCH_RUNS times each under bench/measure. Reported are the median of the
# runs (the lower middle one for an even count) and, in brackets, the best;
# the ratio compares the medians. Peak memory is the largest peak resident set
# of all kallobee runs. MB means 1,000,000 bytes.
#
# Targets: kallobee takes at most 1.5 times as long as grep, and its peak
# memory stays under 10 MB. A missed target is reported, not an error: the
# exit status is 0 unless something failed to build or run, or a run gave a
# wrong result (grep's count differs from the generator's, kallobee's status
# is not 0, or the bulletin is missing or lacks the newest caller).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
data=$build/data

# ------------------------------------------------------------- arguments --

bytes=$(bytes_of "${1:-${BENCH_BYTES:-1073741824}}")
((bytes >= 4096)) || die "the size must be at least 4096 bytes"
runs=${BENCH_RUNS:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number: '$runs'"

# ----------------------------------------------------------------- build --

bench_build bench-build.log kallobee genlog measure

# ------------------------------------------------------------------- log --

mkdir -p "$data"
log=$data/ACTIVITY.LOG
info=$data/ACTIVITY.LOG.info
generator=$(sha256sum "$here/genlog.cpp" | cut -d' ' -f1)

declare -A summary=()
read_summary() {
    summary=()
    local key value
    while read -r key value; do
        summary[$key]=$value
    done <"$info"
}

reuse=0
if [[ -f $log && -f $info ]] && (($(stat -c %s "$log") == bytes)); then
    read_summary
    [[ ${summary[generator]:-} == "$generator" && ${summary[bytes]:-} == "$bytes" ]] && reuse=1
fi
if ((reuse)); then
    echo "Reusing $log"
else
    echo "Generating $log ($bytes bytes) ..."
    rm -f "$log" "$info"
    gen_start=$(date +%s%N)
    "$genlog" "$log.tmp" "$bytes" >"$info.tmp" || die "genlog failed"
    gen_end=$(date +%s%N)
    echo "generator $generator" >>"$info.tmp"
    mv "$info.tmp" "$info"
    mv "$log.tmp" "$log"
    read_summary
    echo "  generated in $(((gen_end - gen_start) / 1000000)) ms"
fi
(($(stat -c %s "$log") == bytes)) || die "$log does not have $bytes bytes"
records=${summary[records]}

# ------------------------------------------------- configuration and state --

crlf() { printf '%s\r\n' "$@"; }
{
    crlf "The Lamplighter's Loft - Last Callers" ACTIVITY.LOG LASTCALL.BBS YES YES 90
    crlf "SYSOP DESK" "TEST ACCOUNT"                # user names left out ...
    for _ in $(seq 13); do crlf ""; done           # ... and the unused slots
    crlf 255 1                                     # security levels left out ...
    for _ in $(seq 13); do crlf ""; done           # ... and the unused slots
} >"$data/BENCH.CFG"
(($(wc -l <"$data/BENCH.CFG") == 36)) || die "BENCH.CFG does not have 36 lines"
crlf BENCH.CFG >"$data/trelko.ini"

# -------------------------------------------------------------- measuring --

echo "Warming the page cache ..."
cat "$log" >/dev/null

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
best() { printf '%s\n' "$@" | sort -n | head -n 1; }
# fixed VALUE DIGITS: VALUE / 10^DIGITS with DIGITS decimals
fixed() {
    local scale=$((10 ** $2))
    printf '%d.%0*d' $(($1 / scale)) "$2" $(($1 % scale))
}
secs() { fixed $(($1 / 1000)) 3; }          # microseconds to seconds
mbps() { fixed $((bytes * 10 / $1)) 1; }    # bytes per microsecond = MB/s
mb() { fixed $(($1 * 1024 / 10000)) 2; }    # KiB to MB

# Runs one measured command; sets m_us (wall time in microseconds), m_kb and
# m_status. grep must not write to /dev/null: GNU grep then stops at the first
# match.
measured() {
    local report=$data/measure.txt
    rm -f "$report"
    "$measure" -o "$report" "$@" || true
    [[ -s $report ]] || die "measure gave no report for: ${*: -3}"
    local _s seconds _k kb _t status
    read -r _s seconds _k kb _t status <"$report"
    m_us=$((10#${seconds/./}))
    m_kb=$kb
    m_status=$status
}

grep_us=()
ours_us=()
peak_kb=0
grep_peak_kb=0
bulletin=$data/LASTCALL.BBS
cd "$data"  # kallobee runs in the BBS's directory
for ((run = 1; run <= runs; ++run)); do
    LC_ALL=C measured -s "$data/grep.out" grep -c '^----' "$log"
    ((m_status == 0)) || die "grep ended with status $m_status"
    counted=$(<"$data/grep.out")
    [[ $counted == "$records" ]] || die "grep counted $counted separator lines, the generator wrote $records records"
    grep_us+=("$m_us")
    if ((m_kb > grep_peak_kb)); then grep_peak_kb=$m_kb; fi
    grep_line="grep $(secs "$m_us") s"

    rm -f "$bulletin"
    measured -s "$data/kallobee.out" "$kallobee" BENCH.CFG
    ((m_status == 0)) || die "kallobee ended with status $m_status (its output: $data/kallobee.out)"
    [[ -s $bulletin ]] || die "kallobee wrote no bulletin"
    grep -aF -- "${summary[last_name]}" "$bulletin" >"$data/newest.txt" || true
    grep -qaF -- "${summary[last_on]}" "$data/newest.txt" ||
        die "the bulletin does not list the newest caller, ${summary[last_on]} ${summary[last_name]}"
    ours_us+=("$m_us")
    if ((m_kb > peak_kb)); then peak_kb=$m_kb; fi
    printf 'Run %d of %d: %s, kallobee %s s, %s KiB\n' "$run" "$runs" "$grep_line" "$(secs "$m_us")" "$m_kb"
done

# --------------------------------------------------------------- figures --

grep_med=$(median "${grep_us[@]}")
grep_best=$(best "${grep_us[@]}")
ours_med=$(median "${ours_us[@]}")
ours_best=$(best "${ours_us[@]}")
ratio_milli=$((ours_med * 1000 / grep_med))
accepted=${summary[callers]}

echo
echo "Machine:  $(nproc) cores, $(uname -sr), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "Log:      $log"
echo "  bytes     $bytes ($(fixed $((bytes * 100 / 1048576)) 2) MiB)"
echo "  records   $records separator lines (grep agrees)"
echo "  accepted  $accepted by BENCH.CFG (${summary[local]} local, ${summary[new_users]} new users," \
    "${summary[dropped]} lost carriers)"
echo "  rejected  ${summary[rejected]} by their header text, ${summary[staff]} by the exclusions"
echo "Bulletin: $(stat -c %s "$bulletin") bytes; kallobee wrote $(stat -c %s "$data/kallobee.out") bytes to standard output"
echo
echo "$runs runs each; median (best)"
printf '  %-18s %-22s %-20s %s\n' "" "seconds" "MB/s" "peak memory (MB)"
printf '  %-18s %-22s %-20s %s\n' "grep -c '^----'" "$(secs "$grep_med") ($(secs "$grep_best"))" \
    "$(mbps "$grep_med") ($(mbps "$grep_best"))" "$(mb "$grep_peak_kb")"
printf '  %-18s %-22s %-20s %s\n' "kallobee" "$(secs "$ours_med") ($(secs "$ours_best"))" \
    "$(mbps "$ours_med") ($(mbps "$ours_best"))" "$(mb "$peak_kb")"
echo "  kallobee per accepted record: $((ours_med * 1000 / accepted)) ns (median run)"
echo

verdict() { if (($1)); then echo "met"; else echo "MISSED"; fi; }
echo "Ratio to grep: $(fixed "$ratio_milli" 3)  (target <= 1.5: $(verdict $((ratio_milli <= 1500))))"
echo "Peak memory:   $(mb "$peak_kb") MB, $peak_kb KiB  (target < 10 MB: $(verdict $((peak_kb * 1024 < 10000000))))"
exit 0
