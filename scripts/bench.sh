#!/usr/bin/env bash
# Builds the benchmarks with the release preset and runs them.
#   scripts/bench.sh           full runs
#   scripts/bench.sh --kisa    one quick pass (CI)
# The screenshot pipeline runs beside the anchor kit (UZAK_CAPA_KITI, by
# default ../shared/perf-anchors), whose run leaves the raw inputs and its own
# figures in a scratch folder; ekran_bench then times ours on the same bytes,
# ekran_uctan_uca the whole road from the relay's command to its result on a
# 4K Xvfb showing the kit's desktop, and the idle agent is measured after it.
set -euo pipefail
kok=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$kok"

sure_arg=()
tekrar=11
if [[ "${1:-}" == "--kisa" ]]; then
  sure_arg=(--benchmark_min_time=0.05)
  tekrar=3
fi

cmake --preset release >/dev/null
hedefler=(kodek_bench dogrula_bench)
cmake --build --preset release -j2 --target "${hedefler[@]}" ekran_bench ekran_uctan_uca web_tani_bellek oturum_bellek \
  uzak-destek gelistirme-relay
for h in "${hedefler[@]}"; do
  echo "-- $h"
  build/release/bench/"$h" "${sure_arg[@]}" --benchmark_counters_tabular=true
done

echo "-- web_tani_bellek"
build/release/bench/web_tani_bellek

echo "-- oturum_bellek"
build/release/bench/oturum_bellek --gtest_brief=1

echo "-- ekran_bench"
kit=${UZAK_CAPA_KITI:-$kok/../shared/perf-anchors}
if [[ ! -f "$kit/run.sh" ]]; then
  echo "çapa kiti yok ($kit): ekran görüntüsü ölçülmedi" >&2
  exit 0
fi
calisma="$kok/build/release/capalar"
mkdir -p "$calisma"
PA_WORK="$calisma" bash "$kit/run.sh" "$tekrar"
# The kit has just written some hundred megabytes; flushed now, the kernel's
# writeback does not take the second core from our two-thread pipeline (the
# anchors run on one core and would not notice it).
sync
# Ours takes well under a second for eleven runs: a median of eleven even in
# the quick pass, so one run slowed by the machine does not decide it.
build/release/bench/ekran_bench "$calisma" 11

echo "-- ekran_uctan_uca"
# The whole road of a screenshot, the C pipeline's figure from the kit's run above.
build/release/bench/ekran_uctan_uca "$calisma" "$tekrar" --gtest_brief=1

# The idle agent beside it; the test command measures it right after the quick pass.
if [[ "${1:-}" != "--kisa" ]]; then
  echo "-- boşta ajan"
  UZAK_DERLEME_VAR=1 ./scripts/bosta_olcum.sh 30
fi
