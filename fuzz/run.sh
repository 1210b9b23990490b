#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60), all at once.
#   fuzz/run.sh [SECONDS] [TARGET...]     targets: log parallel config setup view
# Each target's corpus grows in build-fuzz/corpus/TARGET (seeded from
# fuzz/corpus/TARGET); an input that fails is kept in build-fuzz/findings/TARGET
# and makes the script exit 1. The last line of each target's log gives its
# execution count.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(log parallel config setup view)
build=$(pwd)/${FUZZ_BUILD:-build-fuzz}

CXX=clang++ cmake -S . -B "$build" -DKALLOBEE_FUZZ=ON -DKALLOBEE_TESTS=OFF -DKALLOBEE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-6}" --target $(printf '%s_fuzz ' "${targets[@]}") >/dev/null

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  cp -n fuzz/corpus/"$t"/* "$build/corpus/$t/" 2>/dev/null || true
  dict=()
  words=$t
  [ "$t" = parallel ] && words=log  # the same texts matter to both
  [ -f "fuzz/$words.dict" ] && dict=(-dict="$(pwd)/fuzz/$words.dict")
  # The targets work in scratch directories of their own: every path given
  # them is absolute.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t/" "${dict[@]}" "$build/corpus/$t" \
    >"$build/findings/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/findings/$t.log" | awk '{print $2}' || true)
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  echo "$t: $result, ${runs:-?} runs in ${seconds} s, corpus $corpus inputs"
  if [ "$result" = FAILED ]; then
    grep -E 'kallobee fuzz:|ERROR:|SUMMARY:|runtime error' "$build/findings/$t.log" | head -5 | sed 's/^/  /' || true
    ls "$build/findings/$t" | sed 's/^/  kept: /'
  fi
done
exit $status
