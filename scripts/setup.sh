#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libblas-dev liblapack-dev libfreetype-dev libpng-dev zlib1g-dev
  fonts-liberation fonts-dejavu-core libavcodec-dev libavformat-dev libavutil-dev
  libsdl2-dev libxtst-dev xvfb
  libmatio-dev libreadstat-dev libshp-dev libfreexl-dev libxlsxwriter-dev unixodbc-dev libsqliteodbc pxlib-dev
  libzip-dev libexpat1-dev mdbtools-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
