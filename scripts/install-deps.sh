#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need; does nothing when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-dev make pkg-config
  qt6-base-dev qt6-image-formats-plugins
  libopenjp2-7-dev libopenjp2-tools libgif-dev libtiff-dev libseccomp-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  imagemagick netpbm
  xvfb xauth twm x11-utils
  openssl
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
