# cmake -DBUILD=<tree> -DSOURCE=<source> -DSTAGE=<folder> -P this file
file(REMOVE_RECURSE "${STAGE}")
set(ENV{DESTDIR} "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix /usr
  OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file games/tarnwick share/man/man6/tarnwick.6 share/doc/tarnwick/README.md
             share/doc/tarnwick/doc/menu.png share/doc/tarnwick/doc/sound.png
             share/doc/tarnwick/doc/DEVELOPING.md)
  if(NOT EXISTS "${STAGE}/usr/${file}")
    message(FATAL_ERROR "not installed: /usr/${file}")
  endif()
endforeach()
# A file of the user's own beside the installed ones stays, and so does its folder.
file(WRITE "${STAGE}/usr/games/kept" "")

execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${BUILD}/install_manifest.txt
  -P "${SOURCE}/cmake/uninstall.cmake" OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "uninstall failed")
endif()
file(GLOB_RECURSE left RELATIVE "${STAGE}" LIST_DIRECTORIES true "${STAGE}/*")
list(FILTER left INCLUDE REGEX "tarnwick")
if(left)
  message(FATAL_ERROR "left behind: ${left}")
endif()
if(NOT EXISTS "${STAGE}/usr/games/kept")
  message(FATAL_ERROR "a file that was not installed was removed")
endif()
file(REMOVE_RECURSE "${STAGE}")
