# Rooms: one target per part of the tree, each seeing only the headers of the
# rooms it links.
#
# A room's headers are linked one by one, at configure time, into a tree of
# its own under the build directory (rooms/<target>/<path as in the
# sources>), and that tree is the room's only public include directory. An
# include keeps its usual spelling ("runtime/console/text_console.h"), but it
# is found only when the room holding that header is linked: a service that
# includes a host header, or a machine interface that includes a service,
# fails to compile. The globs are CONFIGURE_DEPENDS, so a header or source
# added to a room later is picked up by the next build.

set(TARNWICK_ROOMS_DIR ${CMAKE_BINARY_DIR}/rooms)

# tarnwick_room(<target> [RECURSE]
#   HEADERS <globs>...      the room's headers, relative to the source root;
#                           flat unless RECURSE (a subfolder is another room)
#   [SOURCES <globs>...]    its sources; none makes an interface library
#   [EXCLUDE <regex>]       sources or headers to leave out
#   [LINKS <targets>...])   what the room may use; public, so that the room's
#                           headers may include the headers of what it links
function(tarnwick_room target)
  cmake_parse_arguments(ROOM "RECURSE" "EXCLUDE" "HEADERS;SOURCES;LINKS" ${ARGN})
  set(glob GLOB)
  if(ROOM_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  set(headers "")
  foreach(pattern IN LISTS ROOM_HEADERS)
    file(${glob} found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/${pattern})
    list(APPEND headers ${found})
  endforeach()
  set(sources "")
  foreach(pattern IN LISTS ROOM_SOURCES)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  if(ROOM_EXCLUDE)
    list(FILTER headers EXCLUDE REGEX "${ROOM_EXCLUDE}")
    list(FILTER sources EXCLUDE REGEX "${ROOM_EXCLUDE}")
  endif()

  set(tree ${TARNWICK_ROOMS_DIR}/${target})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  foreach(header IN LISTS headers)
    get_filename_component(parent ${tree}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${tree}/${header} SYMBOLIC)
  endforeach()

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${tree})
    target_link_libraries(${target} PUBLIC ${ROOM_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${tree})
    target_link_libraries(${target} INTERFACE ${ROOM_LINKS})
  endif()
endfunction()
