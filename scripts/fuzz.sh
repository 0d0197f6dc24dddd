#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset (clang 16, ASan+UBSan, in
# build/fuzz) and runs the codec's fuzzer for a while.
#   scripts/fuzz.sh [seconds]     default 60
# New inputs go to build/fuzz/corpus/coz; the seeds in fuzz/corpus/coz are
# only read. A crash leaves its input in build/fuzz/ and fails the script.
set -euo pipefail

sure=${1:-60}
if [[ ! "$sure" =~ ^[0-9]+$ ]]; then
  echo "kullanım: $0 [saniye]" >&2
  exit 2
fi

kok=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$kok"

cmake --preset fuzz -B build/fuzz >/dev/null
cmake --build build/fuzz -j2 --target coz_fuzz

calisma=build/fuzz/corpus/coz
mkdir -p "$calisma"
exec build/fuzz/fuzz/coz_fuzz -max_total_time="$sure" -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ "$calisma" fuzz/corpus/coz
