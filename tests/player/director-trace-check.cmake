# Plays a case of tests/scripts/player through qorv-trace with the case's arguments and a seed
# for the drawing thread's generator, and checks the camera director's lines of the trace with
# check_director_trace.py, replaying each line's draws for COUNT characters.
file(READ "${SCRIPTS}/${CASE}.args" arguments)
string(STRIP "${arguments}" arguments)
separate_arguments(arguments UNIX_COMMAND "${arguments}")
execute_process(COMMAND "${TOOL}" --seed ${SEED} ${arguments}
  WORKING_DIRECTORY "${SCRIPTS}"
  OUTPUT_FILE "${TRACE}" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qorv-trace failed (${status}):\n${errors}")
endif()
execute_process(COMMAND "${PYTHON}" "${CHECKER}" --draws ${COUNT} "${TRACE}"
  OUTPUT_VARIABLE found ERROR_VARIABLE found RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the director broke its rules with seed ${SEED}:\n${found}")
endif()
