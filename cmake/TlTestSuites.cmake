# Run after each test program is linked (cmake -P): lists the program's GoogleTest suites and
# writes one CTest test per suite to CTEST_FILE. A suite runs in one process
# (--gtest_filter=Suite.*; a long one in parts of up to eight tests): starting the program, its
# libraries and Qt once per test cost more than most tests themselves. CTest's output of a
# failed suite is the program's own, with each test's result.
#
# Inputs: TEST_EXECUTABLE, CTEST_FILE, TEST_PROGRAM (the target's name), TEST_LABEL,
# TEST_TIMEOUT (seconds for one suite), TEST_BINARY_DIR, TEST_WORKING_DIR.

cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_err
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${rc}):\n${listing}${listing_err}")
endif()

# Suite lines start in column 0 and end with a dot (a type or value parameter may follow as a
# comment); test lines are indented, a parameter comment may follow the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    string(MAKE_C_IDENTIFIER "${suite}" var)
    list(APPEND "tests_${var}" "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

# A suite of more than this many tests runs in several processes, so that one long suite (a
# table of shipped templates, say) does not hold up the end of a parallel run.
set(max_tests 8)

set(script "")
function(add_entry name filter)
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES"
    " LABELS \"${TEST_LABEL};${TEST_PROGRAM}\""
    " TIMEOUT ${TEST_TIMEOUT}"
    " WORKING_DIRECTORY \"${TEST_WORKING_DIR}\""
    " ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;TL_BINARY_DIR=${TEST_BINARY_DIR}\""
    ")\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" var)
  set(tests ${tests_${var}})
  list(FILTER tests EXCLUDE REGEX "^DISABLED_")
  # Suites of disabled tests only: GoogleTest runs none of them.
  if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_" OR NOT tests)
    continue()
  endif()
  # The program's name keeps suites of the same name in two programs apart.
  set(name "${suite}@${TEST_PROGRAM}")
  list(LENGTH tests count)
  if(count LESS_EQUAL max_tests)
    add_entry("${name}" "${suite}.*")
    continue()
  endif()
  # Parts of even size.
  math(EXPR parts "(${count} + ${max_tests} - 1) / ${max_tests}")
  math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    math(EXPR first "${part} * ${size}")
    list(SUBLIST tests ${first} ${size} chunk)
    list(TRANSFORM chunk PREPEND "${suite}.")
    list(JOIN chunk ":" filter)
    math(EXPR number "${part} + 1")
    add_entry("${name}/${number}" "${filter}")
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
