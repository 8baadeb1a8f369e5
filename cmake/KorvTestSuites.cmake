# Run after a test executable is linked (korv_add_test): lists its GoogleTest suites and writes
# one ctest test per suite, which runs every case of that suite in one process; with TEST_PER_CASE
# ON, and for the suites TEST_CASE_SUITES names (those with TEST_LONG_COST), one ctest test per
# case ("<name>:<suite>.<case>"), each in a process of its own. Fails when a suite that
# TEST_CASE_SUITES or TEST_LEFT_OUT (the suites its whole run leaves out) names is not listed.
#   -D TEST_EXE=... -D TEST_NAME=... -D TEST_DIR=... -D TEST_TIMEOUT=... -D TEST_COST=...
#   -D TEST_LONG_COST=... -D TEST_PER_CASE=ON|OFF -D TEST_CASE_SUITES=a,b -D TEST_LEFT_OUT=a,b
#   -D CTEST_FILE=... -P this
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...) in a script
execute_process(COMMAND "${TEST_EXE}" --gtest_list_tests WORKING_DIRECTORY "${TEST_DIR}" TIMEOUT 60
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${rc}):\n${out}\n${err}")
endif()

# One entry per line; a semicolon in a parameter's comment must not split the list.
string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
string(REPLACE "," ";" case_suites "${TEST_CASE_SUITES}")
string(REPLACE "," ";" left_out "${TEST_LEFT_OUT}")
set(content "")
set(suite "")
set(cases 0)
set(per_case OFF)
set(listed "")
# A ctest test named <name>:<what> that runs the cases --gtest_filter=<filter> picks.
macro(_korv_add what filter cost)
  string(APPEND content
    "add_test([==[${TEST_NAME}:${what}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${TEST_NAME}:${what}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_DIR}]==]"
    " SKIP_RETURN_CODE 77 TIMEOUT ${TEST_TIMEOUT} COST ${cost} LABELS ${TEST_NAME})\n")
endmacro()
macro(_korv_flush)
  if(NOT suite STREQUAL "" AND cases GREATER 0 AND NOT per_case)
    _korv_add("${suite}" "${suite}.*" ${TEST_COST})
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)( +#.*)?$")
    set(case "${CMAKE_MATCH_1}")
    math(EXPR cases "${cases} + 1")
    # A disabled case (or suite) is not run, as in a run of its whole suite.
    if(per_case AND NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      _korv_add("${suite}.${case}" "${suite}.${case}" ${cost})
    endif()
  elseif(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    _korv_flush()
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND listed "${suite}")
    set(cases 0)
    set(per_case ${TEST_PER_CASE})
    set(cost ${TEST_COST})
    if(suite IN_LIST case_suites)
      set(per_case ON)
      set(cost ${TEST_LONG_COST})
    endif()
  elseif(NOT line STREQUAL "")
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests: a line that is neither a suite nor a case: '${line}'")
  endif()
endforeach()
_korv_flush()
foreach(named IN LISTS case_suites left_out)
  if(NOT named IN_LIST listed)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "${TEST_EXE} has no suite ${named} (KORV_TEST_LONG_SUITES or KORV_WHOLE_LEFT_OUT_${TEST_NAME}"
                        " in cmake/KorvTesting.cmake names it)")
  endif()
endforeach()
if(content STREQUAL "")
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXE} lists no test")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
