#!/usr/bin/env bash
# Installs, only where missing, what the build, the tests, the benchmarks and
# the fuzz runs need on a Debian machine: the compiler and CMake, GoogleTest,
# Google Benchmark, pkg-config, the picture libraries (libspng, libjpeg-turbo
# and giflib; giflib installs no pkg-config file, so CMake finds its header
# and library by name), clang with libFuzzer, the man page linters, the
# colour name database, a headless browser for the viewer's page, and the
# third-party tools the tests compare against (ImageMagick, netpbm, djpeg and
# jpegtran, binutils' objcopy).
set -euo pipefail

packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libspng-dev libjpeg-dev libgif-dev
          clang libclang-rt-14-dev      # the fuzz targets: clang and libFuzzer
          groff-base mandoc             # man page rendering and lint
          x11-common                    # /usr/share/X11/rgb.txt, the colour names
          chromium                      # the viewer's page in a real browser
          imagemagick netpbm libjpeg-turbo-progs binutils)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# apt-get needs root: run as root, or through sudo where there is one.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup.sh: these packages are missing: ${missing[*]}" >&2
    echo "setup.sh: installing them needs root, and sudo is not installed;" \
         "run ./setup.sh as root (or install sudo), or install them yourself." >&2
    exit 1
  fi
  sudo=(sudo)
  echo "setup.sh: installing ${missing[*]} through sudo" >&2
fi
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
