#!/usr/bin/env bash
# Installs on a Debian machine, only where missing, what a command needs:
#
#   ./setup.sh           building and running gamepack and gameview: the
#                        compiler, CMake, pkg-config and the image libraries
#   ./setup.sh --tests   that, and what the tests, the benchmarks and the
#                        fuzz runs need: GoogleTest, Google Benchmark, clang
#                        with libFuzzer, the man page linters, the colour
#                        name database, a headless browser for the viewer's
#                        page and the third-party tools the tests compare
#                        against
#   ./setup.sh --windows the build's set, and what the Windows programs are
#                        cross-built and tested with: the mingw-w64
#                        toolchain, zlib for it, wine64, GoogleTest's
#                        sources, mandoc; then libspng, libjpeg-turbo and giflib
#                        built for Windows from Debian's source packages
#                        (the versions the Linux build links) into
#                        /opt/gamepack-win64 (or $GAMEPACK_WIN64_PREFIX)
#   ./setup.sh --list [--tests] [--windows]
#                        prints the packages of that set and installs nothing
#
# Installing needs root or sudo; without either, it names the missing
# packages and ends with status 1.
set -euo pipefail

# Building and running: the programs link libspng, libjpeg and giflib.
build_packages=(cmake make g++ pkg-config
                libspng-dev libjpeg-dev libgif-dev)

# Only the tests, benchmarks and fuzzing use these.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
               clang libclang-rt-14-dev      # the fuzz targets: clang and libFuzzer
               groff-base mandoc             # man page rendering and lint
               x11-common                    # /usr/share/X11/rgb.txt, the colour names
               chromium                      # the viewer's page in a real browser
               imagemagick netpbm binutils   # reference readers and objcopy
               libjpeg-turbo-progs           # djpeg, the JPEG reference
               srecord strace                # srec_cat; signals injected at renames
               debootstrap                   # the first command in a fresh root (CI)
               dpkg-dev fakeroot file        # dpkg-shlibdeps, and file for cpack, for the .deb
               python3 bash-completion zsh)  # JSON checks; the completions

# The Windows programs: the cross compiler (posix threads), zlib for it,
# wine64 to run them, nasm for libjpeg-turbo's SIMD code, dpkg-dev for
# apt-get source, GoogleTest's sources for the tests under wine, mandoc for
# the man pages in the zip.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nasm
                  dpkg-dev googletest mandoc)

tests=0 list=0 windows=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --windows) windows=1 ;;
    --list) list=1 ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

packages=("${build_packages[@]}")
[ "$tests" -eq 1 ] && packages+=("${test_packages[@]}")
[ "$windows" -eq 1 ] && packages+=("${windows_packages[@]}")
if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

what="building gamepack"
[ "$tests" -eq 1 ] && what="the tests"
[ "$windows" -eq 1 ] && what="the Windows programs"

# apt-get needs root: run as root, or through sudo where there is one.
sudo=()
if [ ${#missing[@]} -eq 0 ]; then
  :
elif [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup.sh: $what needs these packages, which are missing: ${missing[*]}" >&2
    echo "setup.sh: installing them needs root, and sudo is not installed;" \
         "run ./setup.sh as root (or install sudo), or install them yourself:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
  echo "setup.sh: installing ${missing[*]} through sudo, for $what" >&2
fi
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The image libraries for Windows: built once, again only when the Linux
# build's versions change.
if [ "$windows" -eq 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || {
      echo "setup.sh: building the image libraries for Windows into a system folder needs root" \
           "(or sudo); run ./setup.sh --windows as root" >&2
      exit 1
    }
    sudo=(sudo)
  fi
  "${sudo[@]}" bash "$(dirname "$0")/cmake/win64-libraries.sh"
fi
