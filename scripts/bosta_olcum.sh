#!/usr/bin/env bash
# Measures an idle agent. Starts the development relay on loopback (wss, a
# fresh certificate trusted next to the system's root store, as a real
# agent looks it up) and the release-built agent against it with --kod and no
# dialog program; once the agent has printed its access code (registered),
# lets it sit idle and reports:
#   - peak resident memory (VmHWM) and what the resident memory is made of,
#   - CPU time (utime+stime) spent during the idle period,
#   - context switches during it (every wake-up of a thread is one),
#   - with UZAK_STRACE=1 and strace allowed to attach: the system calls made,
#   - with UZAK_SMAPS=file: a copy of the agent's memory map with sizes.
#
#   ./scripts/bosta_olcum.sh [idle seconds, default 60]
#
# UZAK_DERLEME names the build directory (default build/release; configured
# with the release preset and built here unless UZAK_DERLEME_VAR=1).
# UZAK_RELAY names a development relay built elsewhere (the test command
# passes the one its sanitizer build already has); only the agent is measured.
set -euo pipefail
cd "$(dirname "$0")/.."

saniye=${1:-60}
derleme=${UZAK_DERLEME:-build/release}
ajan="$derleme/src/ajan/uzak-destek"
relay=${UZAK_RELAY:-$derleme/tools/gelistirme_relay/gelistirme-relay}
if [[ ${UZAK_DERLEME_VAR:-0} != 1 ]]; then
  hedefler=(uzak-destek)
  [[ -n ${UZAK_RELAY:-} ]] || hedefler+=(gelistirme-relay)
  cmake --preset release -B "$derleme" >/dev/null
  cmake --build "$derleme" -j"${UZAK_IS:-2}" --target "${hedefler[@]}" >/dev/null
fi

gecici=$(mktemp -d)
relay_pid=""
ajan_pid=""
temizle() {
  [[ -n $ajan_pid ]] && kill -KILL "$ajan_pid" 2>/dev/null || true
  [[ -n $relay_pid ]] && kill -TERM "$relay_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$gecici"
}
trap temizle EXIT

"$relay" --port 0 --sertifika-uret "$gecici" 2>"$gecici/relay.log" &
relay_pid=$!
adres=""
for _ in $(seq 1 100); do
  adres=$(sed -n 's/^ajan adresi: //p' "$gecici/relay.log" | head -n1)
  [[ -n $adres ]] && break
  sleep 0.1
done
[[ -n $adres ]] || { echo "relay başlamadı:" >&2; cat "$gecici/relay.log" >&2; exit 1; }

mkdir -p "$gecici/ayar" "$gecici/bos"
# The relay's certificate as the named bundle (read whole, one certificate);
# the system's roots stay in their hashed directory, looked up lazily, as an
# agent on a desktop finds them.
env -i LANG=C.UTF-8 HOME="$gecici" XDG_CONFIG_HOME="$gecici/ayar" PATH="$gecici/bos" \
  SSL_CERT_FILE="$gecici/relay.crt" UZAK_GELISTIRME=1 \
  "$ajan" --relay "$adres" --kod >"$gecici/ajan.out" 2>"$gecici/ajan.err" &
ajan_pid=$!

for _ in $(seq 1 300); do
  grep -q '^Erişim kodu: ' "$gecici/ajan.out" 2>/dev/null && break
  kill -0 "$ajan_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^Erişim kodu: ' "$gecici/ajan.out"; then
  echo "ajan kayıt olmadı:" >&2
  cat "$gecici/ajan.err" >&2
  exit 1
fi

alan() { awk -v a="$1:" '$1 == a {print $2}' "/proc/$ajan_pid/status"; }
# utime and stime in clock ticks: fields 14 and 15, counted after the ")" that ends the name.
cpu_tik() { sed 's/.*) //' "/proc/$ajan_pid/stat" | awk '{print $12 + $13}'; }
gecisler() { echo $(($(alan voluntary_ctxt_switches) + $(alan nonvoluntary_ctxt_switches))); }
tum_gecisler() {
  local n=0 g
  for g in /proc/"$ajan_pid"/task/*/status; do
    n=$((n + $(awk '$1 ~ /ctxt_switches:/ {s += $2} END {print s}' "$g")))
  done
  echo "$n"
}

tik=$(getconf CLK_TCK)
cpu0=$(cpu_tik)
gecis0=$(tum_gecisler)
if [[ ${UZAK_STRACE:-0} == 1 ]] && command -v strace >/dev/null; then
  timeout -s INT "$saniye" strace -c -f -p "$ajan_pid" -o "$gecici/strace.txt" 2>"$gecici/strace.err" || true
  sleep 0.2
else
  sleep "$saniye"
fi
cpu1=$(cpu_tik)
gecis1=$(tum_gecisler)

echo "bosta_olcum: ${saniye} s boşta, kayıtlı ajan (pid $ajan_pid, $(alan Threads) iş parçacığı)"
echo "tepe_rss     $(alan VmHWM) kB   (hedef: < 8192 kB)"
echo "rss          $(alan VmRSS) kB = anonim $(alan RssAnon) kB + dosya $(alan RssFile) kB + paylaşımlı $(alan RssShmem) kB"
ozet() { awk -v a="$1:" '$1 == a {print $2}' "/proc/$ajan_pid/smaps_rollup"; }
echo "pss          $(ozet Pss) kB   (paylaşılan sayfalar paylaşanlara bölünmüş); yalnız bu sürecin: $(($(ozet Private_Clean) + $(ozet Private_Dirty))) kB"
echo "kütüphaneler $(awk '/^[0-9a-f]+-[0-9a-f]+ / {ad = $6} /^Rss:/ && ad ~ /\.so/ {n = split(ad, p, "/"); r[p[n]] += $2} END {for (k in r) printf "%s=%d ", k, r[k]}' "/proc/$ajan_pid/smaps")(kB)"
echo "cpu          $(((cpu1 - cpu0) * 1000 / tik)) ms   (utime+stime, ${tik} tık/s)"
echo "uyanma       $((gecis1 - gecis0)) bağlam geçişi, tüm iş parçacıkları   (hedef: 0)"
if [[ -n ${UZAK_SMAPS:-} ]]; then
  cp "/proc/$ajan_pid/smaps" "$UZAK_SMAPS"
fi
if [[ -s $gecici/strace.txt ]]; then
  echo "sistem çağrıları:"
  cat "$gecici/strace.txt"
elif [[ ${UZAK_STRACE:-0} == 1 ]]; then
  echo "strace bağlanamadı: $(head -n1 "$gecici/strace.err" 2>/dev/null)"
fi

# The agent ends normally on SIGTERM.
kill -TERM "$ajan_pid"
durum=0
wait "$ajan_pid" || durum=$?
ajan_pid=""
if [[ $durum -ne 0 ]] || ! grep -q 'level=INFO msg=kapatılıyor' "$gecici/ajan.err"; then
  echo "ajan düzgün kapanmadı (durum $durum):" >&2
  cat "$gecici/ajan.err" >&2
  exit 1
fi
