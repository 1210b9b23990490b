#!/usr/bin/env bash
# Soak: the generation run over logs of 1, 2 and 4 GiB from bench/genlog,
# showing that the time grows linearly with the log, that the memory stays
# flat, and that a record costs the same whether 90 callers are listed or 1.
#
#   bench/soak.sh [SIZE...]     sizes with a K, M or G suffix (default 1G 2G 4G)
#   BENCH_RUNS=N                runs of each size (default 3); the median counts
#   KALLOBEE_JOBS=N             threads (default: all cores)
#
# The logs are made in build-bench/soak/ and removed at the end (4 GiB of disk
# at a time, one log after another). Each run must end with status 0 and a
# bulletin that lists the newest caller first. Prints for each size the
# records, the median seconds, ns per record, MB/s and the peak memory, then
# the time per GiB of each size against the smallest's, and the same with
# one caller listed (ONE.CFG) beside it.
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
bench_config SOAK.CFG
sed '6s/^90/1/' SOAK.CFG >ONE.CFG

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
    ones=()
    peak=0
    for ((run = 1; run <= runs; ++run)); do
        for cfg in SOAK.CFG ONE.CFG; do
            rm -f LASTCALL.BBS
            "$measure" -o report.txt -s stdout.txt "$kallobee" "$cfg" || true
            read -r _ seconds _ kb _ status <report.txt
            ((status == 0)) || die "kallobee ended with status $status over $size ($cfg)"
            grep -aF -- "$last_name" LASTCALL.BBS | grep -qaF -- "$last_on" ||
                die "the bulletin over $size ($cfg) does not list the newest caller"
            if [[ $cfg == SOAK.CFG ]]; then times+=("$((10#${seconds/./}))"); else ones+=("$((10#${seconds/./}))"); fi
            ((kb > peak)) && peak=$kb
            echo "  run $run, $cfg: $seconds s, $kb KiB"
        done
    done
    us=$(median "${times[@]}")
    one_us=$(median "${ones[@]}")
    per_gib=$((us * 1073741824 / bytes))
    [[ -n $base_per_gib ]] || base_per_gib=$per_gib
    rows+=("$(printf '%-6s %11s %10s %9.3f %8d %8.0f %9.2f %8.2f %12d' "$size" "$bytes" "$records" \
        "$(awk -v u="$us" 'BEGIN { print u / 1e6 }')" "$((us * 1000 / records))" \
        "$(awk -v b="$bytes" -v u="$us" 'BEGIN { print b / u }')" \
        "$(awk -v k="$peak" 'BEGIN { print k * 1024 / 1e6 }')" \
        "$(awk -v p="$per_gib" -v b="$base_per_gib" 'BEGIN { print p / b }')" "$((one_us * 1000 / records))")")
    rm -f ACTIVITY.LOG
done

echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "Threads: ${KALLOBEE_JOBS:-the default (all cores)}; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$runs runs a size, the median run; 'per GiB' is the time per GiB against the first size's;"
echo "'1 listed' is ns per record with one caller listed instead of 90"
printf '%-6s %11s %10s %9s %8s %8s %9s %8s %12s\n' size bytes records seconds ns/rec MB/s "peak MB" "per GiB" "1 listed"
printf '%s\n' "${rows[@]}"
