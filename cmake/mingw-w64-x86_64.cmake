# Cross build for 64-bit Windows from Debian with the mingw-w64 toolchain
# (posix threads), against the image libraries `setup.sh --windows` builds
# under GAMEPACK_WIN64_PREFIX:
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake
# The programs are linked statically: nothing but Windows's own DLLs beside
# them. Tests run under wine64 (CMAKE_CROSSCOMPILING_EMULATOR), each build
# folder with a wine prefix of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(GAMEPACK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GAMEPACK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GAMEPACK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${GAMEPACK_MINGW}-windres)

if(NOT GAMEPACK_WIN64_PREFIX)
  if(DEFINED ENV{GAMEPACK_WIN64_PREFIX})
    set(GAMEPACK_WIN64_PREFIX $ENV{GAMEPACK_WIN64_PREFIX})
  else()
    set(GAMEPACK_WIN64_PREFIX /opt/gamepack-win64)
  endif()
endif()
set(GAMEPACK_WIN64_PREFIX ${GAMEPACK_WIN64_PREFIX} CACHE PATH
    "Where setup.sh --windows put the image libraries built for Windows")

set(CMAKE_FIND_ROOT_PATH /usr/${GAMEPACK_MINGW} ${GAMEPACK_WIN64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only the static archives: an import library would put a DLL beside the
# programs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config sees only the Windows libraries, with what a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} ${GAMEPACK_WIN64_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# printf and its kin as C99 and glibc have them (%zu, %lld, the forms of
# floating-point numbers), not as the system's older C library does. (GCC
# still checks the project's printf-like functions against the older one,
# so its warnings about %zu here are no faults.)
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

# The zip holds the programs alone, not the library for other programs.
set(IMGLIB_INSTALL OFF CACHE BOOL "Install imglib, its header, CMake package and pkg-config file")

find_program(GAMEPACK_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(GAMEPACK_WINE NAMES wine64 wine)
if(GAMEPACK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GAMEPACK_WINE})
endif()
