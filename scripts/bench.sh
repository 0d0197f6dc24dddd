#!/usr/bin/env bash
# Builds the benchmarks with the release preset and runs them.
#   scripts/bench.sh           full runs
#   scripts/bench.sh --kisa    one quick pass (CI)
set -euo pipefail
kok=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$kok"

sure_arg=()
if [[ "${1:-}" == "--kisa" ]]; then sure_arg=(--benchmark_min_time=0.05); fi

cmake --preset release >/dev/null
hedefler=(kodek_bench dogrula_bench)
cmake --build --preset release -j2 --target "${hedefler[@]}" web_tani_bellek
for h in "${hedefler[@]}"; do
  echo "-- $h"
  build/release/bench/"$h" "${sure_arg[@]}" --benchmark_counters_tabular=true
done
echo "-- web_tani_bellek"
build/release/bench/web_tani_bellek
