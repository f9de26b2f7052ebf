#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each for a bounded time from the checked-in corpus.
#   scripts/fuzz.sh [seconds per target, default 60]
# Inputs found on the way are kept in build-fuzz/found/, never in the repository; a crash
# stops with the input that caused it (build-fuzz/crash-*) and the log of the run
# (build-fuzz/fuzz_*.log): make it a table case.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
seconds=${1:-60}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON >/dev/null
targets=(fuzz_cdtext fuzz_mmc fuzz_isoreader fuzz_udfreader fuzz_channel)
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus=fuzz/corpus/${target#fuzz_}
  found=$dir/found/${target#fuzz_}
  mkdir -p "$found"
  echo "== $target ($seconds s)"
  log=$dir/${target}.log
  if ! (cd "$dir" && "./fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "found/${target#fuzz_}" "../$corpus") > "$log" 2>&1; then
    tail -n 80 "$log"
    echo "$target found an input that breaks it: see $log and $dir/crash-*" >&2
    exit 1
  fi
  tail -n 6 "$log"
done
