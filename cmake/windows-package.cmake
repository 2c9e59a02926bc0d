# What the Windows build installs and `cpack -G ZIP` packs into
# gamepack-<version>-win64.zip: the two programs at the top, the README,
# the man pages as HTML, the licences of the project's font and of every
# library linked into the programs, and the shipped example. Included by the
# top CMakeLists.txt in place of the Linux install rules.
install(TARGETS gamepack gameview RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

# The man pages, rendered by mandoc where the build machine has it (setup.sh
# --windows installs it), as the text they are otherwise.
find_program(GAMEPACK_MANDOC mandoc)
foreach(program gamepack gameview)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  if(GAMEPACK_MANDOC)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${program}.html
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
      COMMAND ${GAMEPACK_MANDOC} -T html -O style=none ${page} > ${CMAKE_BINARY_DIR}/doc/${program}.html
      DEPENDS ${page} VERBATIM)
    list(APPEND GAMEPACK_MAN_HTML ${CMAKE_BINARY_DIR}/doc/${program}.html)
  else()
    install(FILES ${page} DESTINATION doc RENAME ${program}.txt)
  endif()
endforeach()
if(GAMEPACK_MAN_HTML)
  add_custom_target(man_html ALL DEPENDS ${GAMEPACK_MAN_HTML})
  install(FILES ${GAMEPACK_MAN_HTML} DESTINATION doc)
endif()

# Licences: the font's, and those of the libraries in the programs (the
# image libraries and zlib, from the prefix setup.sh --windows filled; the
# C and C++ runtime and the mingw-w64 headers and startup code, from the
# toolchain's Debian packages).
install(FILES ${CMAKE_SOURCE_DIR}/third_party/misaki/misaki.txt DESTINATION licences RENAME misaki-font.txt)
file(GLOB GAMEPACK_WIN64_LICENCES ${GAMEPACK_WIN64_PREFIX}/share/gamepack-win64/licences/*.txt)
install(FILES ${GAMEPACK_WIN64_LICENCES} DESTINATION licences)
foreach(package gcc-mingw-w64-base mingw-w64-x86-64-dev)
  if(EXISTS /usr/share/doc/${package}/copyright)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION licences RENAME ${package}.txt)
  endif()
endforeach()

# The example, with its pictures, as a folder to build in.
file(GLOB GAMEPACK_EXAMPLE_FILES ${CMAKE_SOURCE_DIR}/examples/*.txt ${CMAKE_SOURCE_DIR}/examples/*.bmp
     ${CMAKE_SOURCE_DIR}/examples/*.png ${CMAKE_SOURCE_DIR}/examples/*.pgm ${CMAKE_SOURCE_DIR}/examples/*.pbm)
install(FILES ${GAMEPACK_EXAMPLE_FILES} DESTINATION examples)

set(CPACK_PACKAGE_NAME gamepack)
set(CPACK_PACKAGE_VENDOR "the gamepack developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "content builder for a four-gray handheld, and its viewer")
set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_FILE_NAME gamepack-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
