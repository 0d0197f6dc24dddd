#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, only
# when some are missing. Quiet and quick when everything is already there.
set -euo pipefail

paketler=(
  g++ cmake ninja-build ccache pkg-config git lld-16
  libboost1.81-dev libssl-dev libfmt-dev libicu-dev openssl ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-16 libclang-rt-16-dev
  xvfb zenity kdialog xdotool x11-utils x11-xserver-utils
  sway swaybg xwayland pipewire xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk grim passwd
  libxcb1-dev libxcb-xinerama0-dev libxcb-shm0-dev libsystemd-dev libdeflate-dev
  dbus-daemon libglib2.0-bin iproute2 util-linux
  at-spi2-core libatk-adaptor python3-pyatspi fonts-dejavu-core
  libpng-dev libstb-dev python3-pil time
  chromium chromium-driver python3-selenium
  tzdata
  librsvg2-bin desktop-file-utils dpkg-dev fakeroot lintian man-db
)

eksik=()
for p in "${paketler[@]}"; do
  durum=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$durum" == "install ok installed" ]] || eksik+=("$p")
done

if ((${#eksik[@]} > 0)); then
  echo "kuruluyor: ${eksik[*]}" >&2
  sudo_komut=()
  [[ $(id -u) -eq 0 ]] || sudo_komut=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_komut[@]}" apt-get update -q >/dev/null || true
  "${sudo_komut[@]}" apt-get install -y -q --no-install-recommends "${eksik[@]}" >/dev/null
fi
