# cmake -DPROGRAM=<transcript program> -DOUT=<folder> -P caught.cmake
# The comparison fails, and shows the line, when one fact of a transcript
# differs: a byte of the game file, a tone's divisor, a screen cell.
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${PROGRAM}" OUTPUT_FILE "${OUT}/own.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: ${status}")
endif()
file(READ "${OUT}/own.txt" own)

set(same_out "${OUT}/same")
execute_process(COMMAND "${CMAKE_COMMAND}" -DPROGRAM=${PROGRAM} -DREFERENCE=${OUT}/own.txt
                        -DOUT=${same_out} -P ${CMAKE_CURRENT_LIST_DIR}/compare.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_VARIABLE shown)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the transcript differs from itself:\n${shown}")
endif()

# The first line of each kind has its last character changed.
foreach(kind "file at 994452:" "at [0-9]+ divisor" "row 15:")
  string(REGEX MATCH "\n(${kind}[^\n]*)" line "\n${own}")
  set(line "${CMAKE_MATCH_1}")
  if(line STREQUAL "")
    message(FATAL_ERROR "no line ${kind} in the transcript")
  endif()
  string(REGEX REPLACE ".$" "" stem "${line}")
  string(REGEX MATCH ".$" last "${line}")
  if(last STREQUAL "0")
    set(changed "${stem}1")
  else()
    set(changed "${stem}0")
  endif()
  string(FIND "${own}" "${line}\n" at)
  string(LENGTH "${line}\n" length)
  string(SUBSTRING "${own}" 0 ${at} head)
  math(EXPR tail_at "${at} + ${length}")
  string(SUBSTRING "${own}" ${tail_at} -1 tail)
  string(MAKE_C_IDENTIFIER "${kind}" name)
  file(WRITE "${OUT}/${name}.txt" "${head}${changed}\n${tail}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DPROGRAM=${PROGRAM} -DREFERENCE=${OUT}/${name}.txt
                          -DOUT=${OUT}/${name} -P ${CMAKE_CURRENT_LIST_DIR}/compare.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_VARIABLE shown)
  string(FIND "${shown}" "+${line}" shown_at)
  if(status EQUAL 0 OR shown_at EQUAL -1)
    message(FATAL_ERROR "a changed line ${kind} went through (status ${status}):\n${shown}")
  endif()
  message(STATUS "changed ${kind}: caught")
endforeach()
