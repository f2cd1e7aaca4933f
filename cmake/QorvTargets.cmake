# Shared helpers for every target of the project.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(qorv_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QORV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A shared module must resolve every symbol itself. Not in the sanitizer builds: clang leaves the
# sanitizer run times to the host program, so only a plain build can insist.
function(qorv_module_no_undefined target)
  if(NOT QORV_SANITIZE AND NOT QORV_TSAN AND NOT QORV_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# One target that brings every data file into bin/, so that building a single test program
# also brings the fixtures and configuration files it reads.
if(NOT TARGET qorv_data_all)
  add_custom_target(qorv_data_all)
endif()

# Copies data files into bin/ (or bin/SUBDIR) at build time, and again whenever they change.
# qorv_add_data(FILES a b ... [SUBDIR dir] [INSTALL])
function(qorv_add_data)
  cmake_parse_arguments(ARG "INSTALL" "SUBDIR" "FILES" ${ARGN})
  set(dest ${QORV_BIN_DIR})
  if(ARG_SUBDIR)
    set(dest ${QORV_BIN_DIR}/${ARG_SUBDIR})
  endif()
  set(outputs)
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(name ${f} NAME)
    add_custom_command(OUTPUT ${dest}/${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${dest}/${name}
      DEPENDS ${abs}
      COMMENT "Copying ${name} to bin/${ARG_SUBDIR}")
    list(APPEND outputs ${dest}/${name})
    if(ARG_INSTALL)
      if(ARG_SUBDIR)
        install(FILES ${abs} DESTINATION ${QORV_INSTALL_DIR}/${ARG_SUBDIR})
      else()
        install(FILES ${abs} DESTINATION ${QORV_INSTALL_DIR})
      endif()
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "data_${CMAKE_CURRENT_SOURCE_DIR}_${ARG_SUBDIR}_${ARG_FILES}" tgt)
  string(MD5 tgt_hash "${tgt}")
  add_custom_target(qorv_data_${tgt_hash} ALL DEPENDS ${outputs})
  add_dependencies(qorv_data_all qorv_data_${tgt_hash})
endfunction()

# The targets defined under DIR and its subfolders, into OUT.
function(qorv_targets_under dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qorv_targets_under(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Installs a program into lib/qorv/ with a symbolic link to it in bin/.
function(qorv_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${QORV_INSTALL_DIR})
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK \"../${QORV_INSTALL_DIR}/${target}\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${target}\" SYMBOLIC)
  ")
endfunction()

# Test files are compiled together, several to a unit, where their names allow it: a file whose
# helpers or fixtures share a name with another file of its program is named in
# tests/UnitySeparate.cmake (tests/ relative) and compiled on its own.
function(qorv_test_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(abs ${source} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${abs})
    if(rel IN_LIST QORV_UNITY_SEPARATE OR rel MATCHES "^\\.\\.")
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Unity units for every target defined under DIR and its subfolders (the engine, the platform layer
# and the programs): one unit per target, with the files named in cmake/UnitySeparate.cmake and
# the files generated at build time compiled on their own.
function(qorv_product_unity dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(abs ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
      string(FIND "${abs}" "${CMAKE_BINARY_DIR}/" in_build)
      if(rel IN_LIST QORV_PRODUCT_UNITY_SEPARATE OR rel MATCHES "^\\.\\." OR in_build EQUAL 0)
        set_source_files_properties(${abs} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qorv_product_unity(${sub})
  endforeach()
endfunction()

# A GoogleTest executable in bin/, each of its suites registered as the test PREFIX.Suite, which
# runs the suite's tests in one process (see QorvSuiteTests.cmake).
# qorv_add_gtest(NAME name PREFIX prefix SOURCES ... [LIBS ...] [TIMEOUT s] [COST s] [NO_LEAK_CHECK]
#                [REAL_TIME] [EACH_TEST])
# TIMEOUT: the seconds a test case may take, 300 unless the program says why (its main ends a
# case that runs past it; an entry's limit adds up its cases', see QorvSuiteTests.cmake).
# COST: about the seconds its longest test takes; ctest starts the costliest tests first when it
# has no times of an earlier run (a fresh clone), so that a long test does not start last.
# NO_LEAK_CHECK: in the sanitizer build the test and the tools it runs skip the leak check (for
# programs that keep a GUI toolkit alive until they exit). REAL_TIME: the test paces itself by the
# wall clock (frames a second), so it runs with no other test beside it, first of all.
# EACH_TEST: every test is registered as PREFIX.Suite.Test and runs in a process of its own, for
# programs whose tests cannot follow one another in one process.
include(${CMAKE_CURRENT_LIST_DIR}/QorvSuiteTests.cmake)
function(qorv_add_gtest)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK;REAL_TIME;EACH_TEST" "NAME;PREFIX;TIMEOUT;COST" "SOURCES;LIBS"
    ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock qorv_test_main)
  qorv_target_warnings(${ARG_NAME})
  if(TARGET qorv_test_pch)
    target_precompile_headers(${ARG_NAME} REUSE_FROM qorv_test_pch)
  endif()
  if(QORV_TEST_UNITY)
    qorv_test_unity(${ARG_NAME})
  endif()
  add_dependencies(${ARG_NAME} qorv_data_all)
  # No test reaches a sound card: SDL's dummy driver keeps real time without one.
  set(props ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
  if(ARG_REAL_TIME)
    list(APPEND props RUN_SERIAL TRUE)
    # Costlier than any other, so that a fresh clone's ctest starts them first, alone on an idle
    # machine, instead of after the last of the others has ended (which left the cores idle
    # while the slowest test ran out, then ran these alone on top).
    if(NOT ARG_COST)
      set(ARG_COST 0)
    endif()
    math(EXPR ARG_COST "${ARG_COST} + 10000")
  endif()
  if(ARG_COST)
    list(APPEND props COST ${ARG_COST})
  endif()
  if(QORV_SANITIZE)
    # Tools that a test runs inherit the leak checker's list of library leaks.
    if(ARG_NO_LEAK_CHECK)
      list(APPEND props ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    else()
      list(APPEND props ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
    endif()
  endif()
  if(ARG_EACH_TEST)
    qorv_entry_limits(${ARG_TIMEOUT} 1 entry_timeout run_limit)
    gtest_discover_tests(${ARG_NAME}
      TEST_PREFIX "${ARG_PREFIX}."
      DISCOVERY_MODE PRE_TEST
      # Listing the tests loads the program's libraries, which takes seconds on a busy machine.
      DISCOVERY_TIMEOUT 120
      # A test named InAChild… runs only in a process its parent test starts.
      TEST_FILTER "-*.InAChild*"
      WORKING_DIRECTORY ${QORV_BIN_DIR}
      EXTRA_ARGS --qorv_case_limit=${ARG_TIMEOUT} --qorv_run_limit=${run_limit}
      PROPERTIES TIMEOUT ${entry_timeout} ${props})
  else()
    qorv_add_suite_tests(${ARG_NAME} ${ARG_PREFIX} ${ARG_TIMEOUT} ${props})
  endif()
endfunction()

# An include tree: a build folder that holds links to the named source folders and headers
# (relative to the source root, each under its last name) and nothing else. A target compiled
# against it reaches those only, whatever the spelling of an include: neither the source root nor
# a folder above its own is on its path, so "lib/player/…" and "player/…" both fail in a layer
# below the player. Relative includes that climb out of a folder ("../player/…") are refused by
# the layering check that runs in the build (qorv_layering_check).
# qorv_include_tree(TREE entry...)
function(qorv_include_tree tree)
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  foreach(entry IN LISTS ARGN)
    get_filename_component(leaf ${entry} NAME)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${entry} ${tree}/${leaf} SYMBOLIC)
  endforeach()
endfunction()

# Registers the suites of test program `target` when ctest runs (its list of tests is read then,
# once for each build of the program). `ARGN`: the properties every suite takes.
function(qorv_add_suite_tests target prefix timeout)
  set(properties "")
  foreach(value IN LISTS ARGN)
    string(APPEND properties " [=[${value}]=]")
  endforeach()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"include([==[${CMAKE_SOURCE_DIR}/cmake/QorvSuiteTests.cmake]==])
qorv_suite_tests(PROGRAM [==[$<TARGET_FILE:${target}>]==] PREFIX [==[${prefix}]==]
  DIR [==[${QORV_BIN_DIR}]==] OUT [==[${base}_tests.cmake]==] TIMEOUT ${timeout}
  PROPERTIES [==[${properties}]==])
include([==[${base}_tests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()
