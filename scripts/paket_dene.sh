#!/usr/bin/env bash
# Builds the Debian package from the release build, checks it with lintian
# (no error, no warning), installs and removes it with dpkg in a throwaway
# root with its own admin directory, and renders its manual page.
# UZAK_DERLEME names the build directory (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
derleme="${UZAK_DERLEME:-build/release}"

if [[ ! -f "$derleme/CMakeCache.txt" ]]; then cmake --preset release >/dev/null; fi
cmake --build "$derleme" -j2 --target uzak-destek paket_dosyalari
surum=$(sed -n 's/^UZAK_SURUM:STRING=//p' "$derleme/CMakeCache.txt")
paket="$derleme/uzak-destek_${surum}_amd64.deb"
rm -f "$paket"
(cd "$derleme" && cpack -G DEB >/dev/null)
[[ -f "$paket" ]] || { echo "paket yok: $paket" >&2; exit 1; }

# Errors and warnings fail; informational tags are printed only.
lintian_cikti=$(lintian --tag-display-limit 0 "$paket" 2>&1 | grep -v '^running with root privileges' || true)
if grep -q '^[EW]: ' <<<"$lintian_cikti"; then
  echo "$lintian_cikti" >&2
  exit 1
fi

[[ "$(dpkg-deb -f "$paket" Version)" == "$surum" ]] || { echo "paket sürümü yanlış" >&2; exit 1; }
[[ "$(dpkg-deb -f "$paket" Recommends)" == "zenity | kdialog | mate-dialogs" ]] || { echo "Recommends yanlış" >&2; exit 1; }
bagimli=$(dpkg-deb -f "$paket" Depends)
[[ "$bagimli" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || { echo "Depends beklenmedik: $bagimli" >&2; exit 1; }

kok=$(mktemp -d)
trap 'rm -rf "$kok"' EXIT
mkdir -p "$kok/var/lib/dpkg/info" "$kok/var/lib/dpkg/updates"
touch "$kok/var/lib/dpkg/status"
dpkg_kok=(dpkg --root="$kok" --admindir="$kok/var/lib/dpkg" --force-depends --force-script-chrootless)
# Only libc6 is missing in the empty root, and nothing there needs it.
"${dpkg_kok[@]}" -i "$paket" >/dev/null 2>&1
for f in usr/bin/uzak-destek usr/share/applications/tervan-uzak.desktop \
  usr/share/icons/hicolor/scalable/apps/tervan-uzak.svg usr/share/icons/hicolor/48x48/apps/tervan-uzak.png \
  usr/share/man/man1/uzak-destek.1.gz usr/share/doc/uzak-destek/copyright; do
  [[ -f "$kok/$f" ]] || { echo "kurulmadı: $f" >&2; exit 1; }
done
"$kok/usr/bin/uzak-destek" --surum | grep -qx "uzak-destek $surum"
[[ -z "$(desktop-file-validate "$kok/usr/share/applications/tervan-uzak.desktop")" ]]
sayfa=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$kok/usr/share/man/man1/uzak-destek.1.gz" 2>&1)
grep -q '^ÇIKIŞ DURUMU' <<<"$sayfa" && grep -q -- '--kaldir' <<<"$sayfa" || { echo "$sayfa" >&2; exit 1; }
if grep -qi 'warning' <<<"$sayfa"; then echo "$sayfa" >&2; exit 1; fi

"${dpkg_kok[@]}" --purge uzak-destek >/dev/null
kalan=$(cd "$kok" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -path './var/lib' -not -path './var')
[[ -z "$kalan" ]] || { echo "geride kalan: $kalan" >&2; exit 1; }
[[ -z "$(ls "$kok/var/lib/dpkg/info" | grep -vx format)" ]] || { echo "dpkg kaydı kaldı" >&2; exit 1; }
[[ ! -s "$kok/var/lib/dpkg/status" ]] || { echo "dpkg durumunda paket kaldı" >&2; exit 1; }
echo "paket tamam: $paket"
