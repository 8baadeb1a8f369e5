# Run after a test executable is linked (korv_add_test): lists its GoogleTest suites and writes
# one ctest test per suite, which runs every case of that suite in one process.
#   -D TEST_EXE=... -D TEST_NAME=... -D TEST_DIR=... -D TEST_TIMEOUT=... -D TEST_COST=...
#   -D CTEST_FILE=... -P this
execute_process(COMMAND "${TEST_EXE}" --gtest_list_tests WORKING_DIRECTORY "${TEST_DIR}" TIMEOUT 60
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${rc}):\n${out}\n${err}")
endif()

# One entry per line; a semicolon in a parameter's comment must not split the list.
string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(content "")
set(suite "")
set(cases 0)
macro(_korv_flush)
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    string(APPEND content
      "add_test([==[${TEST_NAME}:${suite}]==] [==[${TEST_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${TEST_NAME}:${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_DIR}]==]"
      " SKIP_RETURN_CODE 77 TIMEOUT ${TEST_TIMEOUT} COST ${TEST_COST} LABELS ${TEST_NAME})\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^  [^ ]")
    math(EXPR cases "${cases} + 1")
  elseif(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    _korv_flush()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
  elseif(NOT line STREQUAL "")
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests: a line that is neither a suite nor a case: '${line}'")
  endif()
endforeach()
_korv_flush()
if(content STREQUAL "")
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXE} lists no test")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
