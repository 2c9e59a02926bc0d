#!/usr/bin/env bash
# Installs, only where missing, what the build, the tests and the benchmarks need
# on a Debian machine: the compiler and CMake, libspng (the image library's
# PNG codec, found through pkg-config), GoogleTest, Google Benchmark, and the
# third-party tools the tests compare against (ImageMagick, netpbm, binutils'
# objcopy, and Chromium, which opens gameview's page).
set -euo pipefail

packages=(cmake make g++ pkg-config libspng-dev libgtest-dev libgmock-dev libbenchmark-dev
          imagemagick netpbm binutils chromium)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
