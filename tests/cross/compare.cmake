# cmake -DPROGRAM=<transcript program> [-DEMULATOR=<qemu;args>]
#       -DREFERENCE=<the machine's own build of it, or a transcript file>
#       -DOUT=<folder> -P compare.cmake
# Runs PROGRAM (under EMULATOR) and the reference, and fails, showing the
# lines that differ, unless both transcripts are the same byte for byte.
foreach(var PROGRAM REFERENCE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compare.cmake: ${var} not given")
  endif()
endforeach()
if(NOT EXISTS "${REFERENCE}")
  message(FATAL_ERROR "No reference transcript at ${REFERENCE}: build the machine's own tree's "
                      "launcher_transcript first (make build-plain)")
endif()
file(MAKE_DIRECTORY "${OUT}")

function(run_transcript into)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE "${into}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

run_transcript("${OUT}/transcript.txt" ${EMULATOR} "${PROGRAM}")
if(REFERENCE MATCHES "\\.txt$")
  set(reference_file "${REFERENCE}")
else()
  set(reference_file "${OUT}/reference.txt")
  run_transcript("${reference_file}" "${REFERENCE}")
endif()

# A transcript holds every run, each with its sounds and its screen.
file(STRINGS "${reference_file}" runs REGEX "^== ")
file(STRINGS "${reference_file}" rows REGEX "^row ")
list(LENGTH runs run_count)
list(LENGTH rows row_count)
math(EXPR rows_due "(${run_count} - 1) * 25")
if(run_count LESS 7 OR NOT row_count EQUAL rows_due)
  message(FATAL_ERROR "${reference_file}: ${run_count} runs, the end mark included, and "
                      "${row_count} screen rows, not six runs or more of 25 rows each")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${reference_file}"
                        "${OUT}/transcript.txt" RESULT_VARIABLE differ)
if(differ)
  # The first lines that differ, as they are (a message would wrap them).
  execute_process(COMMAND diff -u "${reference_file}" "${OUT}/transcript.txt"
                  COMMAND head -n 60)
  message(FATAL_ERROR "${PROGRAM} differs from the reference (above)")
endif()
message(STATUS "${PROGRAM}: the same as ${REFERENCE} (${run_count} runs)")
