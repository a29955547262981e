# tarnwick.exe end to end under Wine, in a pseudo-terminal read back through
# libvterm: a native test program run in the tree that TARNWICK_WINDOWS_EXE
# names, whose helpers and Wine prefix it shares.
get_filename_component(windows_tree ${TARNWICK_WINDOWS_EXE} DIRECTORY)
file(GLOB wine_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/*.cpp)
add_executable(windows_wine_test ${wine_sources})
target_link_libraries(windows_wine_test PRIVATE tarnwick_sound_analysis tarnwick_test_support tarnwick_test_headers
  GTest::gtest_main)
target_compile_definitions(windows_wine_test PRIVATE
  TARNWICK_WINDOWS_EXE="${TARNWICK_WINDOWS_EXE}"
  TARNWICK_HOLD_FILE_EXE="${windows_tree}/tests/windows/hold_file.exe"
  TARNWICK_RUN_WINE="${CMAKE_CURRENT_SOURCE_DIR}/run-wine"
  TARNWICK_WINEPREFIX="${windows_tree}/wineprefix")
gtest_discover_tests(windows_wine_test DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 LABELS windows)
