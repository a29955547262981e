# The Windows build: the Windows machine, a room per device as the Linux
# host has, the program as one static tarnwick.exe, its zip, and the tests
# that run under Wine. Included from the top-level CMakeLists.txt when
# cross-compiling (cmake/mingw-w64.cmake); the shared rooms (the machine
# interfaces, the VT renderer, the simulated machine, the services and the
# launcher) are defined there.

# Windows 10 1809 and later: the console's virtual-terminal processing.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE
  WIN32_LEAN_AND_MEAN NOMINMAX)
# GCC 12 warns of overlapping copies inside std::string's own inlined code
# (GCC bug 105329), a false report.
add_compile_options(-Wno-restrict)
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

tarnwick_room(tarnwick_windows_system HEADERS machine/windows/system/*.h
  SOURCES machine/windows/system/*.cpp
  LINKS tarnwick_native winmm Threads::Threads)
tarnwick_room(tarnwick_windows_console HEADERS machine/windows/console/*.h
  SOURCES machine/windows/console/*.cpp
  LINKS tarnwick_vt tarnwick_windows_system tarnwick_native Threads::Threads)
tarnwick_room(tarnwick_windows_sound HEADERS machine/windows/sound/*.h
  SOURCES machine/windows/sound/*.cpp
  LINKS tarnwick_wave tarnwick_windows_system tarnwick_native ole32 ksuser
        Threads::Threads)
tarnwick_room(tarnwick_windows_printer HEADERS machine/windows/printer/*.h
  SOURCES machine/windows/printer/*.cpp
  LINKS tarnwick_native winspool)
# The assembly: the process and its end, and the devices wired into one
# machine.
tarnwick_room(tarnwick_windows HEADERS machine/windows/*.h SOURCES machine/windows/*.cpp
  LINKS tarnwick_windows_console tarnwick_windows_sound tarnwick_windows_printer
        tarnwick_windows_system tarnwick_native)

# The program: the Windows machine under the launcher, with its icon,
# version information and manifest.
enable_language(RC)
set(TARNWICK_RESOURCES ${PROJECT_SOURCE_DIR}/machine/windows/resources)
set(TARNWICK_RC_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
set(TARNWICK_RC_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
set(TARNWICK_MANIFEST ${CMAKE_BINARY_DIR}/resources/tarnwick.manifest)
configure_file(${TARNWICK_RESOURCES}/tarnwick.manifest ${TARNWICK_MANIFEST} @ONLY)
configure_file(${TARNWICK_RESOURCES}/tarnwick.rc.in ${CMAKE_BINARY_DIR}/resources/tarnwick.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/resources/tarnwick.rc PROPERTIES
  OBJECT_DEPENDS "${TARNWICK_RESOURCES}/tarnwick.ico;${TARNWICK_MANIFEST}")
add_executable(tarnwick launcher/main_windows.cpp ${CMAKE_BINARY_DIR}/resources/tarnwick.rc)
target_link_libraries(tarnwick PRIVATE tarnwick_launcher tarnwick_windows)
set_target_properties(tarnwick PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The zip for Windows players: the program and its README (CR LF line
# ends, as Notepad and type show them) at its root, so that unpacked into the
# game's folder the program lands beside the game's file.
set(TARNWICK_ZIP ${CMAKE_BINARY_DIR}/tarnwick-${PROJECT_VERSION}-windows.zip)
set(TARNWICK_README_TXT ${CMAKE_BINARY_DIR}/resources/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/doc/windows/README.txt ${TARNWICK_README_TXT} @ONLY
  NEWLINE_STYLE CRLF)
add_custom_command(OUTPUT ${TARNWICK_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf zip && ${CMAKE_COMMAND} -E make_directory zip
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarnwick> zip/tarnwick.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${TARNWICK_README_TXT} zip/README.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TARNWICK_ZIP}
  COMMAND cd zip && zip -q -X ${TARNWICK_ZIP} tarnwick.exe README.txt
  DEPENDS tarnwick ${TARNWICK_README_TXT}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Packing ${TARNWICK_ZIP}")
add_custom_target(windows_zip ALL DEPENDS ${TARNWICK_ZIP})

enable_testing()
if(TARNWICK_TESTS)
  add_subdirectory(tests/windows)
endif()
