# korv_add_test(name [LONG] [WHOLE] SOURCES a.cpp b.cpp LIBS lib...) adds a GoogleTest binary run by
# ctest. LONG marks a binary whose suites take many seconds (end-to-end runs of the runner): ctest
# runs each of its cases as a test of its own ("<name>:<suite>.<case>"), so that the cases of one
# suite, which mostly wait on the programs they start, run beside each other, and starts them
# first, so that they do not run alone at the end. WHOLE adds "<name>:whole", the binary run whole
# (every suite in one process, but those of KORV_WHOLE_LEFT_OUT_<name>) with SIGHUP ignored, as
# under nohup, and its death tests forked (gtest's fast style), which a thread left by an earlier
# suite breaks: for a quick binary whose suites start threads or rely on signal dispositions
# (tools/tests_whole runs all so).
# KORV_TESTS=OFF builds only what a player runs (tools/korv run and build): no test, benchmark or
# test tool is configured, and none of their packages is needed.
option(KORV_TESTS "configure the tests, benchmarks and test tools" ON)
if(KORV_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)

# Test code (tests, benchmarks and the test-only libraries they share) keeps line tables as its
# only debug information, which is enough for a failure's file and line and a backtrace's
# functions; shipped code keeps its full debug information. KORV_TEST_FULL_DEBUG=ON for more.
option(KORV_TEST_FULL_DEBUG "full debug information in test code" OFF)
add_library(korv_test_code INTERFACE)
if(NOT KORV_TEST_FULL_DEBUG)
  target_compile_options(korv_test_code INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
endif()
# Test executables are linked with lld where it is installed: they are relinked after every
# change to a library.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KORV_HAVE_LLD)
if(KORV_HAVE_LLD)
  target_link_options(korv_test_code INTERFACE -fuse-ld=lld)
endif()

# Test sources share one precompiled header of the headers nearly all of them include
# (cmake/korv_test_pch.h), built once in korv_test_pch; KorvUnityTests.cmake has each test target
# reuse it. KORV_TEST_PCH=OFF compiles those headers in every source.
option(KORV_TEST_PCH "one precompiled header for the test sources" OFF)
if(KORV_TEST_PCH AND KORV_TESTS)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/korv_test_pch.cpp CONTENT "")
  add_library(korv_test_pch OBJECT ${PROJECT_BINARY_DIR}/korv_test_pch.cpp)
  target_include_directories(korv_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(korv_test_pch PRIVATE GTest::gtest Threads::Threads korv_warnings korv_test_code korv_test_exe)
  target_precompile_headers(korv_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/korv_test_pch.h)
endif()

# The sources of test executables (not the test libraries, which benchmarks and tools share, nor
# the benchmarks) are compiled without optimisation and without debug information, and their
# executables are linked without the libraries' debug information: most of their run time is in
# the libraries, which keep their flags. KORV_TEST_OPT sets their optimisation;
# KORV_TEST_FULL_DEBUG=ON keeps full debug information in them and their executables.
set(KORV_TEST_OPT "-O0" CACHE STRING "optimisation of the test executables' sources: -O0, -O1, -O2, -Og or -Os")
if(NOT KORV_TEST_OPT MATCHES "^-O[012gs]$")
  message(FATAL_ERROR "KORV_TEST_OPT is -O0, -O1, -O2, -Og or -Os, not '${KORV_TEST_OPT}'")
endif()
add_library(korv_test_exe INTERFACE)
target_compile_options(korv_test_exe INTERFACE $<$<CONFIG:RelWithDebInfo>:${KORV_TEST_OPT}>)
if(NOT KORV_TEST_FULL_DEBUG)
  target_compile_options(korv_test_exe INTERFACE $<$<CONFIG:RelWithDebInfo>:-g0>)
  target_link_options(korv_test_exe INTERFACE $<$<CONFIG:RelWithDebInfo>:-Wl,--strip-debug>)
endif()

# Every test executable's main: exits with 77 (ctest: skipped) when every test it ran skipped.
if(KORV_TESTS)
  add_library(korv_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/korv_test_main.cpp)
  target_link_libraries(korv_test_main PRIVATE GTest::gtest korv_warnings korv_test_code korv_test_exe)
endif()

# ctest runs one process per GoogleTest suite of a test executable, named "<executable>:<suite>"
# and labelled with the executable: most cases take a few milliseconds, and starting a test
# process (loading the executable, hashing it, touching a fresh machine) takes about a tenth of a
# second. The cases of LONG executables and of KORV_TEST_LONG_SUITES, which take seconds each,
# run one a process ("<executable>:<suite>.<case>"). KORV_TEST_PER_CASE=ON gives one ctest test
# (and one process) per case of every executable instead.
option(KORV_TEST_PER_CASE "one ctest test per GoogleTest case instead of one per suite" OFF)

# Suites of quick executables whose cases wait on the programs they start (the launcher, its
# dialogs, the runner): each case a ctest test of its own, started first, as in a LONG executable.
set(KORV_TEST_LONG_SUITES launcher_test:LauncherRun)

# Suites a whole run leaves out, each named in the executable's list with why. A suite left out
# is one whose cases gain nothing from running after the others in one process: each does its
# work in a forked child that ends with _exit, and in the test process starts no thread and sets
# no signal disposition that a later suite could meet; its slow cases are not run twice.
# platform_test: EndBound's table (seconds of waits on the bound per case) and DisplayLoss (a
# server of its own per case, lost while a child holds a connection) fork for every case; the
# test process only starts servers and waits for the child and the server to end.
set(KORV_WHOLE_LEFT_OUT_platform_test EndBound DisplayLoss)

function(korv_add_test name)
  if(NOT KORV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "LONG;WHOLE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KORV_TEST_TARGETS ${name})
  set(long_cost 100)
  set(cost 0)
  set(per_case OFF)
  set(case_suites "")
  if(T_LONG)
    set(cost ${long_cost})
    set(per_case ON)
  endif()
  foreach(entry IN LISTS KORV_TEST_LONG_SUITES)
    if(entry MATCHES "^${name}:(.+)$")
      list(APPEND case_suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(left_out "${KORV_WHOLE_LEFT_OUT_${name}}")
  # Passed to KorvTestSuites.cmake comma-separated: a list would split its argument.
  string(REPLACE ";" "," case_suites_arg "${case_suites}")
  string(REPLACE ";" "," left_out_arg "${left_out}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest korv_test_main Threads::Threads korv_warnings
                        korv_test_code korv_test_exe)
  target_compile_definitions(${name} PRIVATE KORV_TESTDATA_DIR="${KORV_TESTDATA_DIR}")
  if(T_WHOLE)
    set(whole_args "")
    if(left_out)
      list(JOIN left_out ".*:" whole_args)
      set(whole_args "--gtest_filter=-${whole_args}.*")
    endif()
    add_test(NAME ${name}:whole COMMAND sh -c "trap '' HUP; exec \"$0\" \"$@\"" $<TARGET_FILE:${name}> ${whole_args})
    set_tests_properties(${name}:whole PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS ${name}
                         ENVIRONMENT GTEST_DEATH_TEST_STYLE=fast)
  endif()
  if(KORV_TEST_PER_CASE)
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 COST ${cost})
    return()
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXE=$<TARGET_FILE:${name}>" -D "TEST_NAME=${name}"
            -D "TEST_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "TEST_TIMEOUT=600" -D "TEST_COST=${cost}"
            -D "TEST_LONG_COST=${long_cost}"
            -D "TEST_PER_CASE=${per_case}" -D "TEST_CASE_SUITES=${case_suites_arg}"
            -D "TEST_LEFT_OUT=${left_out_arg}" -D "CTEST_FILE=${tests_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/KorvTestSuites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# korv_add_benchmark(name SOURCES ... LIBS ...) adds a Google Benchmark binary (not run by ctest).
if(KORV_TESTS)
  find_package(benchmark QUIET)
endif()
function(korv_add_benchmark name)
  if(NOT benchmark_FOUND OR NOT KORV_TESTS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main korv_warnings
                        korv_test_code)
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order.
macro(korv_add_subfolders)
  file(GLOB _korv_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _korv_children)
  foreach(_c IN LISTS _korv_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_c} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_c}/CMakeLists.txt)
      add_subdirectory(${_c})
    endif()
  endforeach()
endmacro()

# korv_unity_sources(target FOLDER dir SOURCES a.cpp b.cpp ...) compiles the named sources of a
# test target (paths under `dir`, relative to the project) as one unity translation unit. Only
# sources checked to build together are named (cmake/KorvUnityTests.cmake); any other source of
# the target, such as a new one, is compiled alone. KORV_TEST_UNITY=OFF compiles every source alone.
option(KORV_TEST_UNITY "unity builds for the test sources named in cmake/KorvUnityTests.cmake" ON)
function(korv_unity_sources target)
  cmake_parse_arguments(U "" "FOLDER" "SOURCES" ${ARGN})
  if(NOT KORV_TEST_UNITY OR NOT TARGET ${target})
    return()
  endif()
  list(GET U_SOURCES 0 first)
  string(REGEX REPLACE "\\.[a-z]+$" "" first "${first}")
  set_property(GLOBAL APPEND PROPERTY KORV_UNITY_GROUPS ${target}_${first})
  foreach(src IN LISTS U_SOURCES)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/${U_FOLDER}/${src} TARGET_DIRECTORY ${target}
                 PROPERTY UNITY_GROUP ${target}_${first})
    set_property(GLOBAL APPEND PROPERTY KORV_UNITY_GROUP_${target}_${first}
                 ${PROJECT_SOURCE_DIR}/${U_FOLDER}/${src})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # g++ takes the included sources for headers, and their fixtures in anonymous namespaces for
  # types a header should not define.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
