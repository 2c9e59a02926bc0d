# The WebAssembly build, configured with Debian's emscripten:
#
#   cmake/wasm-deps.sh
#   emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-web -j8
#
# gives build-web/web/: the page from web/ beside gamepack.js and
# gameview.js, each program one file with its wasm inside, the same sources
# and decoders as the native build over emscripten's in-memory file system.
# Each module is a factory (createGamepack, createGameview) that makes a
# fresh instance per run, whose callMain takes the command line; the page's
# worker and the node runner in tests/web/ use it so. Included by the top
# CMakeLists.txt before any library is looked for.

set(GAMEPACK_WASM_DEPS ${CMAKE_SOURCE_DIR}/build-web-deps
    CACHE PATH "Where cmake/wasm-deps.sh put the decoders built for wasm")
if(NOT EXISTS ${GAMEPACK_WASM_DEPS}/lib/pkgconfig/spng.pc)
  message(FATAL_ERROR "No decoders built for wasm in ${GAMEPACK_WASM_DEPS}: run cmake/wasm-deps.sh "
                      "(./setup.sh --web does) or set GAMEPACK_WASM_DEPS")
endif()
# Only the decoders built for wasm, never the machine's own.
list(APPEND CMAKE_FIND_ROOT_PATH ${GAMEPACK_WASM_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} ${GAMEPACK_WASM_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The tests, benchmarks and fuzz targets are native; their wasm side is
# tests/web/, run against a native build.
set(GAMEPACK_TESTS OFF CACHE BOOL "" FORCE)
set(GAMEPACK_BENCH OFF CACHE BOOL "" FORCE)
set(GAMEPACK_FUZZ OFF CACHE BOOL "" FORCE)
set(GAMEPACK_SANITIZERS OFF CACHE BOOL "" FORCE)

# Debian's emcc runs its JavaScript passes with the first node on the PATH,
# which finds Debian's own modules (acorn and others) only through NODE_PATH:
# each link gets it, so that a build needs it set only to be configured.
set(GAMEPACK_WASM_NODE_PATH /usr/share/nodejs CACHE PATH "Where emcc's JavaScript modules are (Debian's)")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env NODE_PATH=${GAMEPACK_WASM_NODE_PATH}")

# The image library catches std::bad_alloc, which emscripten ignores unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

function(gamepack_wasm_module target factory)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=${factory}
    # One file for the browser's worker and for node 20, whose fetch
    # cannot read a file path: no separate .wasm to locate.
    -sSINGLE_FILE=1 -sENVIRONMENT=web,worker,node
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1
    "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']"
    # A 4000x3000 photograph takes tens of megabytes; the native stack's 8 MiB.
    -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=8388608)
endfunction()

# Called once the whole tree is read, when every program target exists.
function(gamepack_wasm_finish)
  gamepack_wasm_module(gamepack createGamepack)
  gamepack_wasm_module(gameview createGameview)
  # The native tools have no use in wasm.
  foreach(tool fontconv wasmcharsets charsets)
    if(TARGET ${tool})
      set_target_properties(${tool} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
  # The page beside the modules, copied whenever it changes.
  file(GLOB pagefiles CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
  set(copied "")
  foreach(file ${pagefiles})
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/web/${name}
                       COMMAND ${CMAKE_COMMAND} -E copy ${file} ${CMAKE_BINARY_DIR}/web/${name}
                       DEPENDS ${file})
    list(APPEND copied ${CMAKE_BINARY_DIR}/web/${name})
  endforeach()
  add_custom_target(webpage ALL DEPENDS ${copied})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL gamepack_wasm_finish)
