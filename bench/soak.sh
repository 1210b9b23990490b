#!/usr/bin/env bash
# Soak: the generation run over logs of 1, 2 and 4 GiB from bench/genlog,
# showing that the time grows linearly with the log and the memory stays flat.
#
#   bench/soak.sh [SIZE...]     sizes with a K, M or G suffix (default 1G 2G 4G)
#   BENCH_RUNS=N                runs of each size (default 3); the median counts
#
# The logs are made in build-bench/soak/ and removed at the end (4 GiB of disk
# at a time, one log after another). Each run must end with status 0 and a
# bulletin that lists the newest caller first. Prints for each size the
# records, the median seconds, ns per record, MB/s and the peak memory, then
# the time per GiB of each size against the smallest's.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
work=$build/soak
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1G 2G 4G)
runs=${BENCH_RUNS:-3}

bench_build soak-build.log kallobee genlog measure

rm -rf "$work"
mkdir -p "$work"
cd "$work"
trap 'rm -f "$work/ACTIVITY.LOG"' EXIT
crlf() { printf '%s\r\n' "$@"; }
{
    crlf "The Lamplighter's Loft - Last Callers" ACTIVITY.LOG LASTCALL.BBS YES YES 90
    crlf "SYSOP DESK" "TEST ACCOUNT"
    for _ in $(seq 13); do crlf ""; done
    crlf 255 1
    for _ in $(seq 13); do crlf ""; done
} >SOAK.CFG
crlf SOAK.CFG >trelko.ini

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
declare -a rows=()
base_per_gib=""
for size in "${sizes[@]}"; do
    bytes=$(bytes_of "$size")
    echo "Generating a log of $size ($bytes bytes) ..."
    "$genlog" ACTIVITY.LOG "$bytes" >info.txt || die "genlog failed"
    records=$(sed -n 's/^records //p' info.txt)
    last_name=$(sed -n 's/^last_name //p' info.txt)
    last_on=$(sed -n 's/^last_on //p' info.txt)
    cat ACTIVITY.LOG >/dev/null  # the page cache, as far as it holds the log
    times=()
    peak=0
    for ((run = 1; run <= runs; ++run)); do
        rm -f LASTCALL.BBS
        "$measure" -o report.txt -s stdout.txt "$kallobee" SOAK.CFG || true
        read -r _ seconds _ kb _ status <report.txt
        ((status == 0)) || die "kallobee ended with status $status over $size"
        grep -aF -- "$last_name" LASTCALL.BBS | grep -qaF -- "$last_on" ||
            die "the bulletin over $size does not list the newest caller"
        times+=("$((10#${seconds/./}))")
        ((kb > peak)) && peak=$kb
        echo "  run $run: $seconds s, $kb KiB"
    done
    us=$(median "${times[@]}")
    per_gib=$((us * 1073741824 / bytes))
    [[ -n $base_per_gib ]] || base_per_gib=$per_gib
    rows+=("$(printf '%-6s %11s %10s %9.3f %8d %8.0f %9.2f %8.2f' "$size" "$bytes" "$records" \
        "$(awk -v u="$us" 'BEGIN { print u / 1e6 }')" "$((us * 1000 / records))" \
        "$(awk -v b="$bytes" -v u="$us" 'BEGIN { print b / u }')" \
        "$(awk -v k="$peak" 'BEGIN { print k * 1024 / 1e6 }')" \
        "$(awk -v p="$per_gib" -v b="$base_per_gib" 'BEGIN { print p / b }')")")
    rm -f ACTIVITY.LOG
done

echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "$runs runs a size, the median run; 'per GiB' is the time per GiB against the first size's"
printf '%-6s %11s %10s %9s %8s %8s %9s %8s\n' size bytes records seconds ns/rec MB/s "peak MB" "per GiB"
printf '%s\n' "${rows[@]}"
