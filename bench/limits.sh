#!/usr/bin/env bash
# The generation run at the reader's limits: each log below is made by
# bench/limitlog, run through kallobee (Release build in build-bench/), and
# checked for its defined result and for the memory bound (peak < 16 MB),
# on all cores (the default; KALLOBEE_JOBS=1 for one).
#
#   bench/limits.sh
#
# Prints a table: case, log size, exit status, seconds, peak memory, result.
# Exits 1 when any case gives another result or passes the memory bound.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
work=$build/limits

bench_build limits-build.log kallobee limitlog measure

rm -rf "$work"
mkdir -p "$work"
cd "$work"
{
    crlf "The Limits of Fenwick Quay" ACTIVITY.LOG LASTCALL.BBS YES YES 90
    for _ in $(seq 30); do crlf ""; done
} >LIMITS.CFG
crlf LIMITS.CFG >trelko.ini

export LC_ALL=C
failed=0
printf '%-12s %12s %6s %9s %10s  %s\n' case bytes status seconds "peak MB" result
# run CASE COUNT EXPECTED_STATUS [BULLETIN_LINES]
run() {
    local what=$1 count=$2 want=$3 lines=${4:-187}
    "$limitlog" "$what" ACTIVITY.LOG "$count" >expect.txt
    sync  # the log written out: the bulletin's fsync would wait for it
    cat ACTIVITY.LOG >/dev/null  # from the page cache, as the other figures
    local newest gone
    newest=$(sed -n 's/^newest //p' expect.txt)
    gone=$(sed -n 's/^gone //p' expect.txt)
    rm -f LASTCALL.BBS
    "$measure" -o report.txt -s stdout.txt "$kallobee" LIMITS.CFG 2>stderr.txt || true
    local _s seconds _k kb _t status
    read -r _s seconds _k kb _t status <report.txt
    local result=ok
    if ((status != want)); then
        result="exit status $status, expected $want"
    elif ((kb * 1024 >= 16000000)); then
        result="peak memory over 16 MB"
    elif ((want == 1)); then
        [[ $(<stderr.txt) == "kallobee: No available data for output" ]] || result="stderr: $(head -c 200 stderr.txt)"
        [[ ! -e LASTCALL.BBS ]] || result="a bulletin was written"
    else
        if [[ $newest != none ]] && ! grep -qaF -- "$newest" LASTCALL.BBS; then
            result="the newest caller $newest is missing"
        elif [[ $gone != none ]] && grep -qaF -- "$gone" LASTCALL.BBS; then
            result="$gone should not be listed"
        elif (($(tr -cd '\n' <LASTCALL.BBS | wc -c) != lines)); then
            result="the bulletin does not have $lines line ends"
        fi
    fi
    [[ $result == ok ]] || failed=1
    printf '%-12s %12s %6s %9s %10s  %s\n' "$what" "$(stat -c %s ACTIVITY.LOG)" "$status" "$seconds" \
        "$(awk -v k="$kb" 'BEGIN { printf "%.2f", k * 1024 / 1e6 }')" "$result"
}

run longline 100 1         # one line of 100 MiB without a line end
# Only separator lines: the second is read as a header line, and its body,
# which has no log-off line, runs to the end of the log: one caller.
run separators 2500000 0 10
run rejected 1000000 1     # a million records, all rejected
run accepted 1000000 0     # a million records, all accepted, 90 listed (187 line ends)
run lengths 1000000 0      # lines of 106 to 110 and 87 to 91 characters, NULs, high bytes
run ctrlz 1000000 0        # a Ctrl-Z in the middle is an ordinary byte, those at the end end the log
rm -f ACTIVITY.LOG
exit $failed
