#!/usr/bin/env bash
# Installs what Dorvane needs to build, run and test, from Debian's packages.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libgl-dev
  qt6-translations-l10n fonts-arphic-uming
  libsqlite3-dev libsodium-dev libzstd-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk unicode-data bzip2 rime-data-luna-pinyin opencc
  fonts-arphic-ukai
  libxxhash-dev
  desktop-file-utils
  libsdl2-mixer-dev timgm6mb-soundfont xdg-utils
  libfreexl-dev libzip-dev libxlsxwriter-dev sqlite3
  jq zstd
  clang libclang-rt-14-dev clang-format
  libreoffice-calc-nogui
  postgresql-15 libpq-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
