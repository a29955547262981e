# GoogleTest from Debian's source package (libgtest-dev ships it), built
# with the cross compiler.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

tarnwick_room(tarnwick_sim_test_support HEADERS tests/support/sim_program.h
  SOURCES tests/support/sim_program.cpp
  LINKS tarnwick_launcher tarnwick_sim tarnwick_native gtest)
tarnwick_room(tarnwick_test_headers RECURSE HEADERS tests/*.h EXCLUDE "^tests/support/")

# windows_test(NAME SOURCES... [LIBS libs...]): a test program run under
# Wine as one test.
function(windows_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tarnwick_sim_test_support tarnwick_test_headers
    gtest_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 120
    ENVIRONMENT "WINEPREFIX=${TARNWICK_WINEPREFIX}")
endfunction()

# The simulated-machine tests of tests/*/, those that use no host.
windows_test(windows_sim_console_test SOURCES tests/console/console_model_test.cpp)
windows_test(windows_sim_files_test
  SOURCES tests/files/patch_table_test.cpp tests/files/sim_file_services_test.cpp
          tests/files/case_form_lookup_test.cpp)
windows_test(windows_sim_frame_test
  SOURCES tests/frame/abandoned_line_test.cpp tests/frame/end_steps_test.cpp
          tests/frame/start_up_test.cpp)
windows_test(windows_sim_keys_test
  SOURCES tests/keys/keyboard_events_test.cpp tests/keys/launcher_keys_test.cpp
          tests/keys/named_keys_test.cpp tests/keys/threaded_keyboard_test.cpp)
windows_test(windows_sim_launcher_test SOURCES tests/launcher/menu_screen_test.cpp)
windows_test(windows_sim_line_input_test
  SOURCES tests/line_input/dispatch_test.cpp tests/line_input/line_editor_test.cpp
          tests/line_input/line_item_test.cpp tests/line_input/read_line_test.cpp)
windows_test(windows_sim_sound_test
  SOURCES tests/sound/engine_start_sound_test.cpp tests/sound/tone_generator_test.cpp
          tests/sound/call_spy.cpp)
target_link_options(windows_sim_sound_test PRIVATE
  -Wl,--wrap=_ZN8tarnwick9TestBreakEv
  -Wl,--wrap=_ZN8tarnwick10BreakCheckEv
  -Wl,--wrap=_ZN8tarnwick8PlayToneEsf)

# A program that holds a file open without sharing, for the end-to-end tests.
add_executable(hold_file ${CMAKE_CURRENT_SOURCE_DIR}/helpers/hold_file.cpp)
target_link_options(hold_file PRIVATE -municode)

# The Windows machine's own parts under Wine: the key mapping, the file
# system and its error table, the floating-point rules.
file(GLOB machine_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
  ${CMAKE_CURRENT_SOURCE_DIR}/machine/*_test.cpp)
windows_test(windows_machine_test
  SOURCES ${machine_sources} tests/floating_point/floating_point_rules_test.cpp
  LIBS tarnwick_windows)

# A program that runs another in its console and prints the console's modes
# and code pages before and after it.
add_executable(console_modes ${CMAKE_CURRENT_SOURCE_DIR}/helpers/console_modes.cpp)
target_link_options(console_modes PRIVATE -municode)

# A program that starts another in a new console, as Explorer does, and
# reports on that console while the other holds it after its run.
add_executable(own_console ${CMAKE_CURRENT_SOURCE_DIR}/helpers/own_console.cpp)
target_link_options(own_console PRIVATE -municode)

# A program that takes the console as the program does, then faults.
add_executable(crash_in_run ${CMAKE_CURRENT_SOURCE_DIR}/helpers/crash_in_run.cpp)
target_link_libraries(crash_in_run PRIVATE tarnwick_windows)

# The built program's icon, version information and manifest, read as the
# system reads them.
windows_test(windows_resources_test SOURCES tests/windows/resources/exe_resources_test.cpp
  LIBS version shell32 gdi32)
target_compile_definitions(windows_resources_test PRIVATE
  TARNWICK_EXE_PATH=L"Z:$<TARGET_FILE:tarnwick>"
  TARNWICK_VERSION="${PROJECT_VERSION}"
  TARNWICK_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}u
  TARNWICK_VERSION_MINOR=${PROJECT_VERSION_MINOR}u)
add_dependencies(windows_resources_test tarnwick)

# The zip's layout and its README's line ends.
add_test(NAME windows_zip_contents COMMAND ${CMAKE_COMMAND} -DZIP=${TARNWICK_ZIP}
  -DWORK=${CMAKE_CURRENT_BINARY_DIR}/zip_contents -P ${CMAKE_CURRENT_SOURCE_DIR}/zip_contents.cmake)
set_tests_properties(windows_zip_contents PROPERTIES LABELS windows)
