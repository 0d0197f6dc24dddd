#!/usr/bin/env bash
# Builds everything and passes every test: ASan+UBSan unit and end-to-end
# tests, the threaded parts again under ThreadSanitizer, a short fuzz pass of
# the codec and one quick run of the benchmarks. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/bagimliliklar.sh

is=2
# Let ccache reuse objects across checkouts of the same tree.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CTEST_OUTPUT_ON_FAILURE=1
# Our own code builds with warnings as errors: every preset has been seen
# to build from scratch without one.
export UZAK_UYARI_HATA=1

# A build's output is shown and kept; a line with "warning:" fails the run
# (what -Werror does not reach: the linker, our own code built by another
# compiler, a warning in a header we include).
uyarisiz_derle() {
  local gunluk
  gunluk=$(mktemp)
  local durum=0
  cmake --build "$@" 2>&1 | tee "$gunluk" || durum=$?
  local n
  n=$(grep -c 'warning:' "$gunluk" || true)
  rm -f "$gunluk"
  if ((n > 0)); then
    echo "derleme uyarı verdi ($n satır): cmake --build $*" >&2
    return 1
  fi
  return "$durum"
}

echo "== derleme ve testler (ASan+UBSan)"
cmake --preset dev >/dev/null
uyarisiz_derle --preset dev -j"$is"
ctest --preset dev

echo "== birleşik derlemesiz, RelWithDebInfo (paketçinin derlemesi), yalnız uyarılar için"
# GCC's optimiser warnings (-O2, no unity batches) appear in neither
# sanitizer preset; this is the one configuration beyond them that CI builds.
cmake -S . -B build/uyari -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
uyarisiz_derle build/uyari -j"$is"

echo "== iş parçacıklarının buluştuğu yerler (TSan)"
cmake --preset tsan >/dev/null
tsan_hedefleri=()
for h in temel_testleri ag_testleri ui_testleri komut_testleri baglanti_testleri ajan_testleri; do
  if cmake --build --preset tsan --target help | grep -q "^$h:"; then tsan_hedefleri+=("$h"); fi
done
if ((${#tsan_hedefleri[@]} > 0)); then
  uyarisiz_derle --preset tsan -j"$is" --target "${tsan_hedefleri[@]}"
  etiketler=$(IFS='|'; echo "${tsan_hedefleri[*]}")
  # The one test of a stop and a continue at a terminal prompt runs in the
  # ASan+UBSan pass only: ThreadSanitizer's runtime takes a signal's handler
  # for later and at times runs it only once the blocking read returns (seen
  # once in some 400 runs), so under TSan it measures the runtime, not us.
  # The prompt has no second thread for TSan to look at.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -L "^(${etiketler})\$" \
    -E '^TerminaldeKurulum\.DurdurupSurdurunceYankiKapaliKalir$'
fi

if [[ -x scripts/fuzz.sh ]]; then
  echo "== kısa fuzz geçişi"
  ./scripts/fuzz.sh "${UZAK_FUZZ_SANIYE:-60}"
fi

if [[ -x scripts/bench.sh ]]; then
  echo "== ölçümler"
  ./scripts/bench.sh --kisa
fi

if [[ -x scripts/bosta_olcum.sh ]]; then
  echo "== boşta ajan"
  # The relay only has to be there: the sanitizer build's serves, and the
  # release build makes just the agent it measures.
  UZAK_RELAY="$PWD/build/dev/tools/gelistirme_relay/gelistirme-relay" \
    ./scripts/bosta_olcum.sh "${UZAK_BOSTA_SANIYE:-10}"
fi
if [[ -x scripts/paket_dene.sh ]]; then
  echo "== Debian paketi"
  # The release build of the measurements above: only the package is new.
  ./scripts/paket_dene.sh
fi
echo "== tamam"
