#!/usr/bin/env bash
# Builds the agent and the development relay (release preset), starts the
# relay on loopback with a freshly made self-signed certificate, and starts
# the agent against it in development mode with --kod, so its access code is
# printed on the console. Prints the operator console's address with its
# key: open it in a browser on this machine (accept the self-signed
# certificate) to send requests and commands. Ctrl-C stops both.
#
#   ./scripts/calistir.sh [more agent options, e.g. --takma-ad destek1]
#
# The agent keeps its device key in build/gelistirme-ayar (not in your own
# ~/.config). The development relay keeps the codes it hands out in memory
# only: while it runs, the agent keeps its code across reconnects, but each
# run of this script starts a new relay, and so gives a new code.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/bagimliliklar.sh

derleme=${UZAK_DERLEME:-build/release}
cmake --preset release -B "$derleme" >/dev/null
cmake --build "$derleme" -j"${UZAK_IS:-2}" --target uzak-destek gelistirme-relay

ayar=${UZAK_GELISTIRME_AYAR:-$PWD/build/gelistirme-ayar}
mkdir -p "$ayar"
# Another run of this script still going: its agent holds this session (a
# second agent would only wake it and leave), so say where its console is
# instead of starting a relay that nobody would use.
durum_dosyasi="$ayar/calisan-konsol"
if [[ -f $durum_dosyasi ]]; then
  read -r eski_pid eski_konsol < "$durum_dosyasi" || true
  if [[ -n ${eski_pid:-} ]] && kill -0 "$eski_pid" 2>/dev/null; then
    printf 'Bir ajan zaten çalışıyor (bu betiğin pid %s çalıştırması). Canlı operatör konsolu:\n  %s\n' \
      "$eski_pid" "$eski_konsol"
    exit 0
  fi
  rm -f "$durum_dosyasi"
fi

gecici=$(mktemp -d)
relay_pid=""
ajan_pid=""
temizle() {
  trap - EXIT INT TERM
  [[ -n $ajan_pid ]] && kill -TERM "$ajan_pid" 2>/dev/null || true
  [[ -n $relay_pid ]] && kill -TERM "$relay_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$gecici"
  if [[ -f $durum_dosyasi ]] && [[ $(cut -d' ' -f1 "$durum_dosyasi") == "$$" ]]; then rm -f "$durum_dosyasi"; fi
}
trap temizle EXIT
trap 'exit 0' INT TERM

# The relay picks a free port and says which address agents should dial.
"$derleme/tools/gelistirme_relay/gelistirme-relay" --port 0 --sertifika-uret "$gecici" 2> >(tee "$gecici/relay.log" >&2) &
relay_pid=$!
adres=""
konsol=""
for _ in $(seq 1 100); do
  adres=$(sed -n 's/^ajan adresi: //p' "$gecici/relay.log" 2>/dev/null | head -n1)
  konsol=$(sed -n 's/^konsol adresi: //p' "$gecici/relay.log" 2>/dev/null | head -n1)
  [[ -n $adres && -n $konsol ]] && break
  kill -0 "$relay_pid" 2>/dev/null || { echo "relay başlamadı" >&2; exit 1; }
  sleep 0.1
done
[[ -n $adres ]] || { echo "relay adresini bildirmedi" >&2; exit 1; }
[[ -n $konsol ]] || { echo "relay konsol adresini bildirmedi" >&2; exit 1; }
SSL_CERT_FILE="$gecici/relay.crt" XDG_CONFIG_HOME="$ayar" UZAK_GELISTIRME=1 \
  "$derleme/src/ajan/uzak-destek" --relay "$adres" --kod "$@" &
ajan_pid=$!
# The console's address only once the agent has registered with this relay:
# an agent already running in this session (not started here) makes ours
# leave at once, and then this relay's console would show nobody.
kayitli=""
for _ in $(seq 1 300); do
  if grep -q 'msg="kayıt kabul edildi"' "$gecici/relay.log" 2>/dev/null; then kayitli=1; break; fi
  kill -0 "$ajan_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $kayitli ]]; then
  if ! kill -0 "$ajan_pid" 2>/dev/null; then
    printf '\nBu oturumda başka bir uzak-destek ajanı zaten çalışıyor; yenisi onu uyandırıp çıktı.\n' >&2
    printf 'Bu relay kapatılıyor (konsolu kimseyi göstermezdi). Önce çalışan ajanı kapatın.\n' >&2
    set +e
    wait "$ajan_pid"
    set -e
    ajan_pid=""
    exit 1
  fi
  echo "ajan 30 saniyede relay'e kaydolmadı" >&2
  exit 1
fi
( umask 077 && printf '%s %s\n' "$$" "$konsol" > "$durum_dosyasi" )
printf '\nOperatör konsolu (bu makinedeki tarayıcıda açın; kendinden imzalı sertifikayı kabul edin):\n  %s\n\n' "$konsol"
set +e
wait "$ajan_pid"
durum=$?
set -e
ajan_pid=""
exit "$durum"
