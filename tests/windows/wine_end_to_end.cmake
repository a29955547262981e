# tarnwick.exe end to end under Wine, in a pseudo-terminal read back through
# libvterm: native test programs run in the tree that TARNWICK_WINDOWS_EXE
# names, whose helpers and Wine prefix they share.
get_filename_component(windows_tree ${TARNWICK_WINDOWS_EXE} DIRECTORY)

function(wine_test name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_executable(${name} ${sources} ${ARGN})
  target_link_libraries(${name} PRIVATE tarnwick_test_support tarnwick_test_headers
    GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TARNWICK_WINDOWS_EXE="${TARNWICK_WINDOWS_EXE}"
    TARNWICK_HOLD_FILE_EXE="${windows_tree}/tests/windows/hold_file.exe"
    TARNWICK_CONSOLE_MODES_EXE="${windows_tree}/tests/windows/console_modes.exe"
    TARNWICK_CRASH_IN_RUN_EXE="${windows_tree}/tests/windows/crash_in_run.exe"
    TARNWICK_OWN_CONSOLE_EXE="${windows_tree}/tests/windows/own_console.exe"
    TARNWICK_RUN_WINE="${CMAKE_CURRENT_SOURCE_DIR}/run-wine"
    TARNWICK_WINEPREFIX="${windows_tree}/wineprefix")
endfunction()

# The console: menu, keys, answers, streams, file faults.
wine_test(windows_wine_test wine)
gtest_discover_tests(windows_wine_test DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 LABELS windows)

# The sound through a private PulseAudio and printer echo through a private
# CUPS. They run alone: they keep real time, and every Wine process of the
# prefix brings the prefix's printers in line with the print service it
# sees (another test's process, seeing none, would remove the queue).
wine_test(windows_wine_serial_test wine_serial
  ${PROJECT_SOURCE_DIR}/tests/printer/print_server.cpp)
target_link_libraries(windows_wine_serial_test PRIVATE tarnwick_sound_analysis)
gtest_discover_tests(windows_wine_serial_test DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 LABELS realtime RUN_SERIAL TRUE)
