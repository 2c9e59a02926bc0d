#!/usr/bin/env bash
# Builds the decoders the programs link (zlib, libspng, libjpeg-turbo and
# giflib) for WebAssembly with emscripten, from Debian's own source
# packages, into one prefix that the wasm build finds through pkg-config:
#
#   cmake/wasm-deps.sh [PREFIX]     default build-web-deps/ at the top of the tree
#
# Needs deb-src entries for the machine's archive (setup.sh --web adds
# them), dpkg-dev for apt-get source, and emcc. Nothing else is downloaded:
# emscripten's own ports, which fetch from the network, are never used.
# A prefix that holds all four already is left as it is.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$(realpath -m "${1:-$top/build-web-deps}")"
stamp="$prefix/.complete"
[ -f "$stamp" ] && exit 0

# Debian's emcc runs its JavaScript tools with the node first on the PATH,
# which finds Debian's own modules (acorn and others) only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

work="$prefix/src"
rm -rf "$work"
mkdir -p "$work" "$prefix/lib/pkgconfig" "$prefix/include"
cd "$work"
apt-get source zlib libspng libjpeg-turbo giflib >"$work/apt-source.log" 2>&1 || {
  cat "$work/apt-source.log" >&2
  echo "wasm-deps.sh: apt-get source failed; the machine needs deb-src entries (./setup.sh --web adds them)" >&2
  exit 1
}
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
flags="-O2"

# Each library is built in a subshell whose output goes to its own log; a
# failure shows the log's end and stops here.
built() {
  local name=$1 status=$2
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/$name.log" >&2
    echo "wasm-deps.sh: $name did not build for wasm (its log: $work/$name.log)" >&2
    exit 1
  fi
}

# zlib: its own configure, static only.
status=0
(cd zlib-*/ && CFLAGS="$flags" emconfigure ./configure --static --prefix="$prefix" &&
  emmake make -j"$jobs" libz.a && emmake make install) >"$work/zlib.log" 2>&1 || status=$?
built zlib "$status"

# libspng: one source file; the module name is Debian's, spng. A static
# library for one link, so zlib is named with it.
status=0
(cd libspng-*/ &&
  emcc $flags -I"$prefix/include" -c spng/spng.c -o spng.o &&
  emar rcs "$prefix/lib/libspng.a" spng.o &&
  cp spng/spng.h "$prefix/include/") >"$work/libspng.log" 2>&1 || status=$?
built libspng "$status"
cat >"$prefix/lib/pkgconfig/spng.pc" <<PC
prefix=$prefix
Name: spng
Description: PNG decoding and encoding (built for WebAssembly)
Version: 0.7.3
Libs: -L\${prefix}/lib -lspng -lz
Cflags: -I\${prefix}/include
PC

# libjpeg-turbo: CMake, the static library alone, without its SIMD code
# (none for wasm). CMake's type-size probe reads nonsense from an emscripten
# object, so wasm32's sizes are given.
status=0
(cd libjpeg-turbo-*/ &&
  emcmake cmake -S . -B wasm -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DHAVE_SIZE_T=TRUE -DSIZE_T=4 \
    -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 &&
  cmake --build wasm -j"$jobs" --target jpeg-static &&
  cp wasm/libjpeg.a "$prefix/lib/" &&
  cp jpeglib.h jmorecfg.h jerror.h wasm/jconfig.h "$prefix/include/") >"$work/libjpeg-turbo.log" 2>&1 || status=$?
built libjpeg-turbo "$status"
cat >"$prefix/lib/pkgconfig/libjpeg.pc" <<PC
prefix=$prefix
Name: libjpeg
Description: The libjpeg API of libjpeg-turbo (built for WebAssembly)
Version: 2.1.5
Libs: -L\${prefix}/lib -ljpeg
Cflags: -I\${prefix}/include
PC

# giflib: the library's own sources, as its Makefile lists them.
status=0
(cd giflib-*/ &&
  for c in dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c; do
    emcc $flags -c "$c" -o "${c%.c}.o" || exit 1
  done &&
  emar rcs "$prefix/lib/libgif.a" ./*.o &&
  cp gif_lib.h "$prefix/include/") >"$work/giflib.log" 2>&1 || status=$?
built giflib "$status"

rm -rf "$work"
touch "$stamp"
