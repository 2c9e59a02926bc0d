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
#   ./setup.sh --web     the WebAssembly build and its tests: Debian's
#                        emscripten, node, the source packages of the
#                        decoders (deb-src entries for the machine's own
#                        archive are added where missing) built for wasm
#                        into build-web-deps/, and Chromium with a DevTools
#                        client for the page's tests
#   ./setup.sh --windows the build's set, and what the Windows programs are
#                        cross-built and tested with: the mingw-w64
#                        toolchain, zlib for it, wine64, GoogleTest's
#                        sources, mandoc; then libspng, libjpeg-turbo and
#                        giflib built for Windows from Debian's source
#                        packages (the versions the Linux build links) into
#                        /opt/gamepack-win64 (or $GAMEPACK_WIN64_PREFIX)
#   ./setup.sh --list [--tests] [--web] [--windows]
#                        prints the packages of that set and installs nothing
#
# Installing needs root or sudo; without either, it names the missing
# packages and ends with status 1.
set -euo pipefail

# Building and running: the programs link libspng, zlib, libjpeg and giflib.
build_packages=(cmake make g++ pkg-config
                libspng-dev zlib1g-dev libjpeg-dev libgif-dev)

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

# The wasm build and the page's tests (--web): emcc, node for emcc and the
# tests, apt-get source for the decoders, Chromium and its DevTools client,
# ImageMagick for pictures in every format.
web_packages=(emscripten nodejs dpkg-dev chromium python3 python3-websocket imagemagick)

# The Windows programs (--windows): the cross compiler (posix threads), zlib
# for it, wine64 to run them, nasm for libjpeg-turbo's SIMD code, dpkg-dev
# for apt-get source, GoogleTest's sources for the tests under wine, mandoc
# for the man pages in the zip.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nasm
                  dpkg-dev googletest mandoc)

tests=0 list=0 web=0 windows=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --web) web=1 ;;
    --windows) windows=1 ;;
    --list) list=1 ;;
    -h|--help) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

packages=("${build_packages[@]}")
[ "$tests" -eq 1 ] && packages+=("${test_packages[@]}")
[ "$web" -eq 1 ] && packages+=("${web_packages[@]}")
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

# For --web, once its packages are in: deb-src entries beside the machine's
# own Debian entries (the same archive, suites and keys), so that apt-get
# source finds the decoders' source packages, and the decoders built for
# wasm (cmake/wasm-deps.sh, which keeps a finished build).
web_sources=/etc/apt/sources.list.d/gamepack-web-src
prepare_web() {
  local known
  known="$(apt-cache showsrc zlib 2>/dev/null || true)"
  if ! grep -q '^Package: zlib' <<<"$known"; then
    if [ ! -f "$web_sources.sources" ] && [ ! -f "$web_sources.list" ]; then
      local stanzas="" lines=""
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Each stanza of Debian's own archive whose types hold deb, again as deb-src.
        stanzas+="$(awk -v RS= -v ORS='\n\n' '/(^|\n)Types:([^\n]*[ \t])?deb([ \t]|\n|$)/ && /debian/' "$f" |
                    sed 's/^Types:.*/Types: deb-src/')"$'\n\n'
      done
      for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        lines+="$(sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' "$f")"$'\n'
      done
      if [ -z "${stanzas//[[:space:]]/}${lines//[[:space:]]/}" ]; then
        echo "setup.sh: no Debian entry in /etc/apt to add source entries beside" >&2
        exit 1
      fi
      [ -n "${stanzas//[[:space:]]/}" ] && printf '%s' "$stanzas" | "${sudo[@]}" tee "$web_sources.sources" >/dev/null
      [ -n "${lines//[[:space:]]/}" ] && printf '%s' "$lines" | "${sudo[@]}" tee "$web_sources.list" >/dev/null
    fi
    "${sudo[@]}" apt-get update
  fi
  "$(dirname "$0")/cmake/wasm-deps.sh"
}

# For --windows, once its packages are in: the image libraries built for
# Windows (cmake/win64-libraries.sh, which keeps a finished build and adds
# a deb-src entry of the machine's own archive where apt-get source needs
# one), into a system folder, so as root or through sudo.
prepare_windows() {
  local as=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: the image libraries for Windows go into a system folder, which needs root or sudo" >&2
      exit 1
    fi
    as=(sudo)
  fi
  "${as[@]}" bash "$(dirname "$0")/cmake/win64-libraries.sh"
}

# apt-get needs root: run as root, or through sudo where there is one.
sudo=()
if [ ${#missing[@]} -eq 0 ]; then
  if [ "$web" -eq 1 ] && [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then sudo=(sudo); fi
  [ "$web" -eq 1 ] && prepare_web
  [ "$windows" -eq 1 ] && prepare_windows
  exit 0
fi

what="building gamepack"
[ "$tests" -eq 1 ] && what="the tests"
[ "$web" -eq 1 ] && what="the wasm build"
[ "$windows" -eq 1 ] && what="the Windows programs"

if [ "$(id -u)" -ne 0 ]; then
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
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
[ "$web" -eq 1 ] && prepare_web
[ "$windows" -eq 1 ] && prepare_windows
exit 0
