# Run by ctest, from the include file that qorv_add_gtest writes for a test program: registers
# one ctest test a GoogleTest suite, PREFIX.Suite, which runs the suite's tests in one process.
# The program's list of tests is read again only when the program is newer than the list that
# was read last; a program that cannot list its tests becomes one test that fails with its
# output. Tests named InAChild… run only in a process their parent test starts, and disabled
# tests not at all, so a suite of nothing else is not registered.
#
# qorv_suite_tests(PROGRAM path PREFIX prefix DIR working-folder OUT file-to-include
#                  TIMEOUT seconds-a-test PROPERTIES text-of-further-properties)

# Every test case has a limit of its own, which its program's main enforces and names the case
# on (tests/support/CaseLimit.h): TIMEOUT, 300 s unless its program says why. An entry's limit
# is its cases' together and a margin, within this many seconds, so that no entry holds ctest for
# long; its program is given that limit less a margin, so that it, not ctest, ends an entry that
# runs out and names the case it ran out in.
set(QORV_ENTRY_TIMEOUT_CAP 900)

# ENTRY_VAR: the ctest limit of an entry of COUNT cases of CASE_LIMIT seconds each; RUN_VAR: the
# limit its program is given.
function(qorv_entry_limits case_limit count entry_var run_var)
  math(EXPR entry "${case_limit} * ${count} + 30")
  if(entry GREATER QORV_ENTRY_TIMEOUT_CAP)
    set(entry ${QORV_ENTRY_TIMEOUT_CAP})
  endif()
  math(EXPR run "${entry} - 15")
  set(${entry_var} ${entry} PARENT_SCOPE)
  set(${run_var} ${run} PARENT_SCOPE)
endfunction()

function(qorv_suite_tests)
  cmake_parse_arguments(ARG "" "PROGRAM;PREFIX;DIR;OUT;TIMEOUT;PROPERTIES" "" ${ARGN})
  # The list written last stands while the program is older and the properties are the same.
  string(MD5 key "limits ${ARG_PREFIX} ${ARG_DIR} ${ARG_TIMEOUT} ${ARG_PROPERTIES}")
  if(EXISTS "${ARG_OUT}" AND NOT "${ARG_PROGRAM}" IS_NEWER_THAN "${ARG_OUT}")
    file(STRINGS "${ARG_OUT}" first LIMIT_COUNT 1)
    if(first STREQUAL "# ${key}")
      return()
    endif()
  endif()
  set(listed 1)
  set(output "")
  if(EXISTS "${ARG_PROGRAM}")
    # Listing loads the program's libraries, which takes seconds on a busy machine.
    execute_process(COMMAND "${ARG_PROGRAM}" --gtest_list_tests
      WORKING_DIRECTORY "${ARG_DIR}" TIMEOUT 120
      OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE listed)
  endif()
  if(NOT listed STREQUAL "0")
    # ctest runs the listing as a test of its own, which fails and shows why.
    # No key: the next run lists again.
    file(WRITE "${ARG_OUT}" "# the listing failed\n"
      "add_test([==[${ARG_PREFIX}.LISTING]==] [==[${ARG_PROGRAM}]==] --gtest_list_tests)\n"
      "set_tests_properties([==[${ARG_PREFIX}.LISTING]==] PROPERTIES "
      "WORKING_DIRECTORY [==[${ARG_DIR}]==])\n")
    return()
  endif()

  # "Suite." (a typed suite adds "  # TypeParam = …") then "  Test" lines (a parameterised test
  # adds "  # GetParam() = …").
  # No test name holds a bracket or a semicolon; a parameter's comment may, and either would
  # keep the lines from splitting into a list.
  string(REGEX REPLACE "[][;]" "_" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([^ #]+)")
      set(test "${CMAKE_MATCH_1}")
      if(NOT test MATCHES "^(InAChild|DISABLED_)" AND NOT suite MATCHES "(^|/)DISABLED_")
        if(NOT DEFINED count_${suite})
          list(APPEND suites "${suite}")
          set(count_${suite} 0)
        endif()
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()

  set(text "# ${key}\n")
  foreach(suite IN LISTS suites)
    set(name "${ARG_PREFIX}.${suite}")
    qorv_entry_limits(${ARG_TIMEOUT} ${count_${suite}} timeout run_limit)
    string(APPEND text
      "add_test([==[${name}]==] [==[${ARG_PROGRAM}]==] [==[--gtest_filter=${suite}.*-*.InAChild*]==] "
      "--qorv_case_limit=${ARG_TIMEOUT} --qorv_run_limit=${run_limit})\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_DIR}]==] "
      "TIMEOUT ${timeout} ${ARG_PROPERTIES})\n")
  endforeach()
  file(WRITE "${ARG_OUT}" "${text}")
endfunction()
