# Where `cmake --install` puts the program, its manual page, its README and
# the README's pictures and the developer document it links to.
# A game goes in the games directory (/usr/games under the usual /usr prefix);
# DESTDIR and CMAKE_INSTALL_PREFIX apply as usual.
include(GNUInstallDirs)
set(TARNWICK_INSTALL_BINDIR "games" CACHE STRING
  "Directory for the program, relative to the install prefix")

install(TARGETS tarnwick RUNTIME DESTINATION ${TARNWICK_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/tarnwick.6
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/menu.png ${CMAKE_CURRENT_SOURCE_DIR}/doc/sound.png
  ${CMAKE_CURRENT_SOURCE_DIR}/doc/DEVELOPING.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)

# `cmake --build <tree> --target uninstall` removes what the last
# `cmake --install` of this tree put in place, as its install_manifest.txt
# lists it, and the documentation folders it leaves empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files" VERBATIM)
