# Runs qorv-trace with a case's arguments (tests/scripts/player/<case>.args, paths relative to
# that folder) and compares its output with the hand-written tests/golden/<case>.trace.
file(READ "${SCRIPTS}/${CASE}.args" arguments)
string(STRIP "${arguments}" arguments)
separate_arguments(arguments UNIX_COMMAND "${arguments}")
execute_process(COMMAND "${TOOL}" ${arguments}
  WORKING_DIRECTORY "${SCRIPTS}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qorv-trace failed (${status}):\n${errors}\n${output}")
endif()
file(READ "${GOLDEN}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "trace differs from ${GOLDEN}\n--- expected\n${expected}--- got\n${output}")
endif()
