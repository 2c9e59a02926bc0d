#!/usr/bin/env bash
# Builds the image libraries for Windows (x86-64, static, with the mingw-w64
# toolchain) from Debian's own source packages, at the versions the Linux
# build links, and installs them under one prefix that the toolchain file
# cmake/mingw-w64-x86_64.cmake looks in. zlib comes as a Debian package
# already (libz-mingw-w64-dev). Called by `setup.sh --windows` once its
# packages are in; does nothing when the prefix holds these versions.
#
# Usage: cmake/win64-libraries.sh [PREFIX]   (default /opt/gamepack-win64)
set -euo pipefail
prefix=${1:-${GAMEPACK_WIN64_PREFIX:-/opt/gamepack-win64}}
host=x86_64-w64-mingw32

# The source package and version of each library the Linux build links.
sources=()
for dev in libspng-dev libjpeg62-turbo-dev libgif-dev; do
  sources+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$dev")")
done
stamp="$prefix/share/gamepack-win64/sources"
# zlib is Debian's own Windows package; its version is part of what is made.
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
want=$(printf '%s\n' "${sources[@]}" "libz-mingw-w64-dev=$zlib_version")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi

# apt-get source needs a deb-src entry: the same Debian archive, suites and
# components as the machine's own deb entries, in a file of its own.
src_list=/etc/apt/sources.list.d/gamepack-deb-src.sources
if ! apt-get source --print-uris "${sources[0]}" >/dev/null 2>&1; then
  entries=$(awk '
      /^Types:/ { if (stanza != "" && deb && debian) print stanza "\n"; stanza = ""; deb = 0; debian = 0 }
      /^Types:.*(^|[ \t])deb([ \t]|$)/ { deb = 1; stanza = "Types: deb-src"; next }
      /^URIs:/ && /\/debian(-security)?\/?([ \t]|$)/ { debian = 1 }
      /^(URIs|Suites|Components|Signed-By):/ { stanza = stanza "\n" $0 }
      END { if (stanza != "" && deb && debian) print stanza }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$entries" ] && [ -f /etc/apt/sources.list ]; then
    entries=$(sed -n 's/^deb \(.*\/debian\(-security\)\{0,1\}\/\{0,1\} .*\)$/deb-src \1/p' /etc/apt/sources.list)
    src_list=/etc/apt/sources.list.d/gamepack-deb-src.list
  fi
  [ -n "$entries" ] || { echo "win64-libraries: no Debian archive among apt's sources to take deb-src from" >&2; exit 1; }
  printf '%s\n' "$entries" > "$src_list"
  apt-get update
fi

work=$(mktemp -d /tmp/gamepack-win64.XXXXXX)
trap 'rm -rf --one-file-system "$work"' EXIT
cd "$work"
for s in "${sources[@]}"; do
  apt-get source --only-source "$s" >"$work/source.log" 2>&1 || { cat "$work/source.log" >&2; exit 1; }
done

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
mkdir -p "$prefix"
cross=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64
       -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix
       -DCMAKE_RC_COMPILER=$host-windres
       -DCMAKE_FIND_ROOT_PATH="/usr/$host;$prefix"
       -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
       -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
       -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
       -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include")

# libjpeg-turbo: the libjpeg 6.2 interface, as Debian's libjpeg62-turbo, with
# its SIMD code (nasm), so that decoding takes the same paths as on Linux.
(cd libjpeg-turbo-*/ && cmake -S . -B build-win64 "${cross[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
   -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm >"$work/jpeg.log" 2>&1 &&
 cmake --build build-win64 -j"$jobs" >>"$work/jpeg.log" 2>&1 &&
 cmake --install build-win64 >>"$work/jpeg.log" 2>&1) || { tail -40 "$work/jpeg.log" >&2; exit 1; }

# libspng with zlib (not miniz) and without its architecture-specific
# filter code, as Debian builds it (enable_opt=false). Its CMake rules make
# no static library alone, and the library is one C file.
(cd libspng-*/ &&
 $host-gcc-posix -std=c99 -O2 -DSPNG_STATIC -DSPNG_DISABLE_OPT=1 -c spng/spng.c -o spng.o &&
 rm -f libspng.a && $host-ar rcs libspng.a spng.o &&
 mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" &&
 cp spng/spng.h "$prefix/include/" && cp libspng.a "$prefix/lib/" &&
 cp "/usr/$host/lib/libz.a" "$prefix/lib/" &&
 version=$(sed -n "s/^ *version *: *'\([0-9.]*\)'.*/\1/p" meson.build | head -1) &&
 printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
   'Name: spng' 'Description: PNG decoding and encoding library' "Version: $version" \
   "Libs: -L\${libdir} -lspng -lz" 'Cflags: -I${includedir} -DSPNG_STATIC' \
   > "$prefix/lib/pkgconfig/spng.pc" &&
 printf '%s\n' "prefix=$prefix" 'libdir=${prefix}/lib' '' \
   'Name: zlib' 'Description: zlib compression library (zlib.h is the toolchain'"'"'s own)' \
   "Version: ${zlib_version%%+*}" 'Libs: -L${libdir} -lz' 'Cflags:' \
   > "$prefix/lib/pkgconfig/zlib.pc") >"$work/spng.log" 2>&1 || { tail -40 "$work/spng.log" >&2; exit 1; }

# giflib has a plain Makefile for Unix: its library is its C files, compiled
# here directly.
(cd giflib-*/ &&
 gif_sources=$(printf 'include Makefile\nsources:\n\t@echo $(SOURCES)\n' | make -s -f - sources) &&
 for c in $gif_sources; do
   $host-gcc-posix -std=gnu99 -O2 -Wall -c "$c" -o "${c%.c}.o" || exit 1
 done &&
 rm -f libgif.a && $host-ar rcs libgif.a ./*.o && $host-ranlib libgif.a &&
 mkdir -p "$prefix/include" "$prefix/lib" &&
 cp gif_lib.h "$prefix/include/" && cp libgif.a "$prefix/lib/") >"$work/gif.log" 2>&1 ||
  { tail -40 "$work/gif.log" >&2; exit 1; }

# Each library's licence, for the programs' zip.
mkdir -p "$prefix/share/gamepack-win64/licences"
for d in libjpeg-turbo-*/ libspng-*/ giflib-*/; do
  name=${d%%-[0-9]*}
  [ -f "$d/debian/copyright" ] && cp "$d/debian/copyright" "$prefix/share/gamepack-win64/licences/$name.txt"
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/share/gamepack-win64/licences/zlib.txt" 2>/dev/null ||
  cp /usr/share/doc/libz-mingw-w64/copyright "$prefix/share/gamepack-win64/licences/zlib.txt"
printf '%s\n' "$want" > "$stamp"
echo "win64-libraries: ${sources[*]} built for Windows in $prefix" >&2
