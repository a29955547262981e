# The POSIX machine's rooms built against strict POSIX headers: their
# sources compiled once more with _POSIX_C_SOURCE 200809L, _GNU_SOURCE
# undefined and GNU extensions off, so that a call or header POSIX does not
# define fails the build unless it is in machine/posix/os/<system>/, the
# seam for another POSIX system. Non-POSIX headers the machine has used
# are shadowed by ones that stop the build (cmake/strict-posix/); the
# prelude declares the few GNU calls of GCC's C++ library headers.
#
# Checked: every source of these folders but the excluded ones below.
set(TARNWICK_STRICT_POSIX_FOLDERS
  machine/posix
  machine/posix/system
  machine/posix/terminal
  machine/posix/sound
  machine/posix/printer)
set(TARNWICK_STRICT_POSIX_EXCLUDE "")

set(strict_sources "")
foreach(folder IN LISTS TARNWICK_STRICT_POSIX_FOLDERS)
  file(GLOB found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND strict_sources ${found})
endforeach()
if(TARNWICK_STRICT_POSIX_EXCLUDE)
  list(REMOVE_ITEM strict_sources ${TARNWICK_STRICT_POSIX_EXCLUDE})
endif()
list(TRANSFORM strict_sources PREPEND ${PROJECT_SOURCE_DIR}/)

add_library(tarnwick_strict_posix_check OBJECT ${strict_sources})
target_include_directories(tarnwick_strict_posix_check BEFORE PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/strict-posix)
target_compile_options(tarnwick_strict_posix_check PRIVATE
  -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L
  -include ${CMAKE_CURRENT_LIST_DIR}/strict-posix/prelude.h)
# The rooms' headers and their libraries' include folders, nothing linked.
target_link_libraries(tarnwick_strict_posix_check PRIVATE tarnwick_posix)
