#!/usr/bin/env bash
# Benchmark of the generation run over a large activity log.
#
#   bench/run.sh [BYTES]        BYTES, or $BENCH_BYTES, default 1073741824 (1 GiB);
#                               a K, M or G suffix counts in KiB, MiB or GiB
#   BENCH_RUNS=N                repetitions of each measured command (default 5)
#   BENCH_THREADS="1 2 4 8 15"  the thread counts of the scaling curve
#                               (default 1 2 4 8 and the online cores)
#   BENCH_AGAINST=PROGRAM       another kallobee (a build of an earlier commit,
#                               say) run in turn with this one, each run of both
#                               on the same log, the order switched every run;
#                               its medians and the ratios are reported, and
#                               its bulletin must be the same bytes
#
# Builds kallobee and the benchmark programs in Release (build-bench/),
# generates the log with bench/genlog in build-bench/data/ (kept and reused while
# its size and the generator stay the same), writes the configuration BENCH.CFG
# and trelko.ini beside it, warms the page cache and then runs, in turn,
#   wc -l ACTIVITY.LOG                 (LC_ALL=C)
#   grep -c '^----' ACTIVITY.LOG       (LC_ALL=C)
#   kallobee BENCH.CFG                 all cores (the default)
#   kallobee --explain BENCH.CFG       all cores: the report of the same decisions
#   KALLOBEE_JOBS=1 kallobee BENCH.CFG one core
#   KALLOBEE_JOBS=1 kallobee --explain BENCH.CFG
# BENCH_RUNS times each under bench/measure, and then kallobee on each thread
# count of the scaling curve. Reported are the median of the runs (the lower
# middle one for an even count) and, in brackets, the best; ratios compare
# the medians. Peak memory is the largest peak resident set of the kallobee
# runs. bench/readlog tells how the default run divides the log (threads,
# parts, parts read again) and what an observer of every decision costs. MB
# means 1,000,000 bytes. The machine's load before and after is printed: on
# a shared machine, repeat.
#
# Targets: on all cores (with 8 or more) kallobee takes at most as long as
# wc -l; on one core at most as long as grep; its peak memory stays under
# 16 MB; --explain takes at most 1.5 times a run at the same thread count,
# its memory flat too. A missed target is reported, not an error: the exit status is 0
# unless something failed to build or run, or a run gave a wrong result
# (grep's count differs from the generator's, kallobee's status is not 0, or
# the bulletin is missing, lacks the newest caller or differs between runs).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
data=$build/data

# ------------------------------------------------------------- arguments --

bytes=$(bytes_of "${1:-${BENCH_BYTES:-1073741824}}")
((bytes >= 4096)) || die "the size must be at least 4096 bytes"
runs=${BENCH_RUNS:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number: '$runs'"
cores=$(nproc)
against=${BENCH_AGAINST:-}
if [[ -n $against ]]; then
    against=$(realpath -- "$against")
    [[ -x $against ]] || die "BENCH_AGAINST is not a program: '$against'"
fi
read -r -a curve <<<"${BENCH_THREADS:-1 2 4 8 $cores}"

# ----------------------------------------------------------------- build --

bench_build bench-build.log kallobee genlog measure readlog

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

(cd "$data" && bench_config BENCH.CFG)

# -------------------------------------------------------------- measuring --

echo "Warming the page cache ..."
cat "$log" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

best() { printf '%s\n' "$@" | sort -n | head -n 1; }
# fixed VALUE DIGITS: VALUE / 10^DIGITS with DIGITS decimals
fixed() {
    local scale=$((10 ** $2))
    printf '%d.%0*d' $(($1 / scale)) "$2" $(($1 % scale))
}
secs() { fixed $(($1 / 1000)) 3; }          # microseconds to seconds
mbps() { fixed $((bytes * 10 / $1)) 1; }    # bytes per microsecond = MB/s
mb() { fixed $(($1 * 1024 / 10000)) 2; }    # KiB to MB
ratio() { fixed $(($1 * 1000 / $2)) 3; }    # A / B with three decimals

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

bulletin=$data/LASTCALL.BBS
first_bulletin=$data/FIRST.BBS
rm -f "$first_bulletin"
peak_kb=0
# The program measured: this build's kallobee, or for a while BENCH_AGAINST.
program=$kallobee
# One kallobee run with KALLOBEE_JOBS=$1 ("" for the default), checked.
run_kallobee() {
    rm -f "$bulletin"
    if [[ -n $1 ]]; then
        measured -s "$data/kallobee.out" env KALLOBEE_JOBS="$1" "$program" BENCH.CFG
    else
        measured -s "$data/kallobee.out" env -u KALLOBEE_JOBS "$program" BENCH.CFG
    fi
    ((m_status == 0)) || die "kallobee ended with status $m_status (its output: $data/kallobee.out)"
    [[ -s $bulletin ]] || die "kallobee wrote no bulletin"
    grep -aF -- "${summary[last_name]}" "$bulletin" >"$data/newest.txt" || true
    grep -qaF -- "${summary[last_on]}" "$data/newest.txt" ||
        die "the bulletin does not list the newest caller, ${summary[last_on]} ${summary[last_name]}"
    if [[ -f $first_bulletin ]]; then
        cmp -s "$bulletin" "$first_bulletin" || die "the bulletin of KALLOBEE_JOBS='$1' differs from the first run's"
    else
        cp "$bulletin" "$first_bulletin"
    fi
    if [[ $program == "$kallobee" ]] && ((m_kb > peak_kb)); then peak_kb=$m_kb; fi
}

# One --explain run with KALLOBEE_JOBS=$1 ("" for the default), checked:
# its report lists the newest caller too.
run_explain() {
    if [[ -n $1 ]]; then
        measured -s "$data/explain.out" env KALLOBEE_JOBS="$1" "$program" --explain BENCH.CFG
    else
        measured -s "$data/explain.out" env -u KALLOBEE_JOBS "$program" --explain BENCH.CFG
    fi
    ((m_status == 0)) || die "kallobee --explain ended with status $m_status (its report: $data/explain.out)"
    grep -qaF -- "${summary[last_name]}" "$data/explain.out" ||
        die "the report of --explain does not list the newest caller, ${summary[last_name]}"
    if [[ $program == "$kallobee" ]] && ((m_kb > explain_peak_kb)); then explain_peak_kb=$m_kb; fi
}

# The four runs of BENCH_AGAINST that stand beside this build's in one round.
against_all_us=()
against_one_us=()
against_explain_all_us=()
against_explain_one_us=()
run_against() {
    program=$against
    run_kallobee ""
    against_all_us+=("$m_us")
    run_explain ""
    against_explain_all_us+=("$m_us")
    run_kallobee 1
    against_one_us+=("$m_us")
    run_explain 1
    against_explain_one_us+=("$m_us")
    program=$kallobee
}

wc_us=()
grep_us=()
all_us=()
one_us=()
explain_all_us=()
explain_one_us=()
explain_peak_kb=0
grep_peak_kb=0
cd "$data"  # kallobee runs in the BBS's directory
export LC_ALL=C
for ((run = 1; run <= runs; ++run)); do
    measured -s "$data/wc.out" wc -l "$log"
    ((m_status == 0)) || die "wc ended with status $m_status"
    wc_us+=("$m_us")

    measured -s "$data/grep.out" grep -c '^----' "$log"
    ((m_status == 0)) || die "grep ended with status $m_status"
    counted=$(<"$data/grep.out")
    [[ $counted == "$records" ]] || die "grep counted $counted separator lines, the generator wrote $records records"
    grep_us+=("$m_us")
    if ((m_kb > grep_peak_kb)); then grep_peak_kb=$m_kb; fi

    # Which program goes first switches every round.
    if [[ -n $against ]] && ((run % 2 == 1)); then run_against; fi
    run_kallobee ""
    all_us+=("$m_us")
    all_line="all cores $(secs "$m_us") s, $m_kb KiB"
    run_explain ""
    explain_all_us+=("$m_us")
    run_kallobee 1
    one_us+=("$m_us")
    one_us_now=$m_us
    run_explain 1
    explain_one_us+=("$m_us")
    if [[ -n $against ]] && ((run % 2 == 0)); then run_against; fi
    m_us=$one_us_now
    printf 'Run %d of %d: wc %s s, grep %s s, kallobee %s, one core %s s, %s KiB\n' "$run" "$runs" \
        "$(secs "${wc_us[-1]}")" "$(secs "${grep_us[-1]}")" "$all_line" "$(secs "$m_us")" "$m_kb"
done

# The scaling curve: the thread counts one after another, each BENCH_RUNS times.
declare -A curve_med=() curve_best=()
for threads in "${curve[@]}"; do
    times=()
    for ((run = 1; run <= runs; ++run)); do
        run_kallobee "$threads"
        times+=("$m_us")
    done
    curve_med[$threads]=$(median "${times[@]}")
    curve_best[$threads]=$(best "${times[@]}")
done

# How the default run divides the log, and what observing it costs.
read -r _ used _ parts _ reread _ _ _ _ _ _ < <(env -u KALLOBEE_JOBS "$readlog" BENCH.CFG)
observe_runs=$((runs < 3 ? 3 : runs))
reading_s() { "$readlog" BENCH.CFG "$@" --runs "$observe_runs" | awk '{ print $12 * 1000000 }' | sort -n | sed -n "$(((observe_runs + 1) / 2))p"; }
plain_all=$(reading_s -j "$used")
watched_all=$(reading_s -j "$used" --watch)
seen_all=$(reading_s -j "$used" --observe)
plain_one=$(reading_s -j 1)
watched_one=$(reading_s -j 1 --watch)
seen_one=$(reading_s -j 1 --observe)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --------------------------------------------------------------- figures --

wc_med=$(median "${wc_us[@]}")
grep_med=$(median "${grep_us[@]}")
all_med=$(median "${all_us[@]}")
one_med=$(median "${one_us[@]}")
accepted=${summary[callers]}

echo
echo "Machine:  $cores cores, $(uname -sr), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "Load:     $load_before before, $load_after after (1, 5, 15 minutes)"
echo "Log:      $log"
echo "  bytes     $bytes ($(fixed $((bytes * 100 / 1048576)) 2) MiB)"
echo "  records   $records separator lines (grep agrees)"
echo "  accepted  $accepted by BENCH.CFG (${summary[local]} local, ${summary[new_users]} new users," \
    "${summary[dropped]} lost carriers)"
echo "  rejected  ${summary[rejected]} by their header text, ${summary[staff]} by the exclusions"
echo "Bulletin: $(stat -c %s "$bulletin") bytes, the same on every thread count;" \
    "kallobee wrote $(stat -c %s "$data/kallobee.out") bytes to standard output"
echo "Default:  $used threads, the log in $parts parts, $reread of them read again from another state"
echo
echo "$runs runs each; median (best)"
printf '  %-24s %-20s %-20s %-10s %-10s %s\n' "" "seconds" "MB/s" "/ wc -l" "/ grep" "peak memory (MB)"
row() {  # NAME TIMES... (microseconds)
    local name=$1
    shift
    local med bst
    med=$(median "$@")
    bst=$(best "$@")
    printf '  %-24s %-20s %-20s %-10s %-10s %s\n' "$name" "$(secs "$med") ($(secs "$bst"))" "$(mbps "$med") ($(mbps "$bst"))" \
        "$(ratio "$med" "$wc_med")" "$(ratio "$med" "$grep_med")" "${row_mem:-}"
}
row_mem="" row "wc -l" "${wc_us[@]}"
row_mem=$(mb "$grep_peak_kb") row "grep -c '^----'" "${grep_us[@]}"
row_mem=$(mb "$peak_kb") row "kallobee, $used threads" "${all_us[@]}"
row_mem="" row "kallobee, one core" "${one_us[@]}"
row_mem=$(mb "$explain_peak_kb") row "--explain, $used threads" "${explain_all_us[@]}"
row_mem="" row "--explain, one core" "${explain_one_us[@]}"
if [[ -n $against ]]; then
    echo "  against $against (runs taken in turn with the ones above):"
    ratio_row() {  # NAME THIS-MEDIAN THAT-TIMES...
        local name=$1 this=$2
        shift 2
        local med
        med=$(median "$@")
        printf '    %-22s %-20s this / that %s\n' "$name" "$(secs "$med") ($(secs "$(best "$@")"))" "$(ratio "$this" "$med")"
    }
    ratio_row "kallobee, $used threads" "$(median "${all_us[@]}")" "${against_all_us[@]}"
    ratio_row "kallobee, one core" "$(median "${one_us[@]}")" "${against_one_us[@]}"
    ratio_row "--explain, $used threads" "$(median "${explain_all_us[@]}")" "${against_explain_all_us[@]}"
    ratio_row "--explain, one core" "$(median "${explain_one_us[@]}")" "${against_explain_one_us[@]}"
fi
echo "  kallobee per accepted record: $((all_med * 1000 / accepted)) ns on all cores, $((one_med * 1000 / accepted)) ns on one (median runs)"
echo
echo "Threads  seconds (best)      MB/s      speed-up"
for threads in "${curve[@]}"; do
    printf '  %-6s %-19s %-9s %s\n' "$threads" "$(secs "${curve_med[$threads]}") ($(secs "${curve_best[$threads]}"))" \
        "$(mbps "${curve_med[$threads]}")" "$(ratio "${curve_med[${curve[0]}]}" "${curve_med[$threads]}")"
done
echo
echo "Reading alone (bench/readlog, median of $observe_runs): plain; watched by observers that want line"
echo "numbers and do nothing (the reader's own cost); observed by observers that keep every event until"
echo "their reading is merged, then go through them on the calling thread:"
printf '  %-10s %-10s %-12s %-8s %-12s %s\n' "threads" "plain s" "watched s" "ratio" "observed s" "ratio"
printf '  %-10s %-10s %-12s %-8s %-12s %s\n' "$used" "$(secs "$plain_all")" "$(secs "$watched_all")" \
    "$(ratio "$watched_all" "$plain_all")" "$(secs "$seen_all")" "$(ratio "$seen_all" "$plain_all")"
printf '  %-10s %-10s %-12s %-8s %-12s %s\n' 1 "$(secs "$plain_one")" "$(secs "$watched_one")" \
    "$(ratio "$watched_one" "$plain_one")" "$(secs "$seen_one")" "$(ratio "$seen_one" "$plain_one")"
echo

verdict() { if (($1)); then echo "met"; else echo "MISSED"; fi; }
all_milli=$((all_med * 1000 / wc_med))
one_milli=$((one_med * 1000 / grep_med))
if ((cores >= 8)); then
    echo "All cores / wc -l:  $(fixed "$all_milli" 3)  (target <= 1.0 with 8 or more cores: $(verdict $((all_milli <= 1000))))"
else
    echo "All cores / wc -l:  $(fixed "$all_milli" 3)  (the target of 1.0 holds for 8 or more cores; this machine has $cores)"
fi
echo "One core / grep:    $(fixed "$one_milli" 3)  (target <= 1.0: $(verdict $((one_milli <= 1000))))"
echo "Peak memory:        $(mb "$peak_kb") MB, $peak_kb KiB  (target < 16 MB: $(verdict $((peak_kb * 1024 < 16000000))))"
explain_all_milli=$(($(median "${explain_all_us[@]}") * 1000 / all_med))
explain_one_milli=$(($(median "${explain_one_us[@]}") * 1000 / one_med))
echo "--explain / run:    $(fixed "$explain_all_milli" 3) on all cores, $(fixed "$explain_one_milli" 3) on one" \
    "(target <= 1.5: $(verdict $((explain_all_milli <= 1500 && explain_one_milli <= 1500)))), peak $(mb "$explain_peak_kb") MB"
exit 0
