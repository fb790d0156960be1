# CPack pre-build script of the Debian package. Debian keeps the programs of the games section in
# /usr/games (a package with /usr/bin is refused by lintian), so they move there from the
# staged bin folder. The module is found relative to the program, ../lib/orvane from either.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB programs "${root}/${CPACK_ORVANE_BINDIR}/*")
if(NOT programs)
  message(FATAL_ERROR "debian_games.cmake: no programs in ${root}/${CPACK_ORVANE_BINDIR}")
endif()
file(MAKE_DIRECTORY "${root}/games")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  file(RENAME "${program}" "${root}/games/${name}")
endforeach()
file(REMOVE_RECURSE "${root}/${CPACK_ORVANE_BINDIR}")

# The desktop entries start the programs where they are, whatever the user's PATH (root's has no
# /usr/games).
file(GLOB entries "${root}/share/applications/*.desktop")
foreach(entry IN LISTS entries)
  file(READ "${entry}" text)
  string(REGEX REPLACE "\nExec=([^\n/]+)" "\nExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/\\1"
         text "${text}")
  file(WRITE "${entry}" "${text}")
endforeach()
