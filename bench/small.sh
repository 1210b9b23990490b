#!/usr/bin/env bash
# Where threads start to pay: the reading of logs from 64 KiB to 32 MiB on
# one thread and on all cores, through bench/readlog (the reading alone, no
# process start, no bulletin), and the whole run of kallobee on the size the
# run switches to threads at and below it.
#
#   bench/small.sh [SIZE...]    sizes with a K, M or G suffix
#   BENCH_RUNS=N                runs of each (default 21); the median counts
#
# Prints for each size the median seconds on one thread and on all cores
# (every log read in parts, however small) and their ratio. Logs below the
# run's threshold (kOneThreadBelow in trelko/logreader/parallel.hpp) are
# read on one thread by every run: the table shows whether that is right.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
work=$build/small
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(64K 256K 1M 2M 4M 8M 16M 32M)
runs=${BENCH_RUNS:-21}
cores=$(nproc)

bench_build small-build.log kallobee genlog readlog measure

rm -rf "$work"
mkdir -p "$work"
cd "$work"
bench_config SMALL.CFG

reading() { "$readlog" SMALL.CFG "$@" --runs "$runs" | awk '{ print $12 }'; }
echo "Load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %10s %12s %12s %8s\n' size bytes "1 thread s" "$cores threads s" ratio
for size in "${sizes[@]}"; do
    bytes=$(bytes_of "$size")
    "$genlog" ACTIVITY.LOG "$bytes" >/dev/null
    cat ACTIVITY.LOG >/dev/null
    mapfile -t one < <(reading -j 1)
    mapfile -t all < <(reading -j "$cores" --parallel-from 0)
    a=$(median "${one[@]}")
    b=$(median "${all[@]}")
    printf '%-6s %10s %12.6f %12.6f %8.3f\n' "$size" "$bytes" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print b / a }')"
done
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f ACTIVITY.LOG
