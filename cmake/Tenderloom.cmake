# Helper functions shared by every folder's CMakeLists.txt.

# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order.
function(tl_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# Links a program with the build's memory allocator (jemalloc, see TL_JEMALLOC), if any. Only
# programs link it: a shared library uses whatever allocator the program that loads it has.
function(tl_use_allocator target)
  if(TL_ALLOCATOR)
    target_link_libraries(${target} PRIVATE ${TL_ALLOCATOR})
  endif()
endfunction()

# Adds every folder under DIR (at any depth) that has a CMakeLists.txt, in name order, each
# before the folders inside it: tests/<area>/ and tests/<area>/<part>/ alike.
function(tl_add_test_dirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/${child})
      if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
        add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
      endif()
      tl_add_test_dirs(${dir}/${child})
    endif()
  endforeach()
endfunction()

# tl_test(NAME n [TIMEOUT seconds] SOURCES a.cpp ... LIBS lib ...)
# One GoogleTest executable. CTest runs each of its suites as one process (Suite@n, labels area
# and n; see cmake/TlTestSuites.cmake), the suites listed after each build of the program.
# The area is the program's folder under tests/ (tests/<area>/...), which mirrors the code's
# folders: `ctest -L '^<area>$'` runs one area. TIMEOUT bounds one process (default 300 s).
# Window tests run offscreen.
function(tl_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tl_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS} (the label is the folder's area)")
  endif()
  file(RELATIVE_PATH T_FOLDER ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" T_LABEL "${T_FOLDER}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Test programs are registered whatever else is built; the libraries they link are checked
  # once every folder is in (tl_check_test_libraries).
  foreach(lib IN LISTS T_LIBS)
    if(lib MATCHES "^tl_")
      set_property(GLOBAL APPEND PROPERTY TL_TEST_LIBRARIES "${T_NAME}:${lib}")
    endif()
  endforeach()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  tl_use_allocator(${T_NAME})
  target_compile_definitions(${T_NAME} PRIVATE
    TL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TL_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    TL_BINARY_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The suites are listed again whenever the program or the listing script changes.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake")
  add_custom_command(OUTPUT "${suites_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${T_NAME}>"
      -D "CTEST_FILE=${suites_file}"
      -D "TEST_PROGRAM=${T_NAME}"
      -D "TEST_LABEL=${T_LABEL}"
      -D "TEST_TIMEOUT=${T_TIMEOUT}"
      -D "TEST_BINARY_DIR=${CMAKE_BINARY_DIR}/bin"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -P "${CMAKE_SOURCE_DIR}/cmake/TlTestSuites.cmake"
    DEPENDS ${T_NAME} "${CMAKE_SOURCE_DIR}/cmake/TlTestSuites.cmake"
    COMMENT "Listing the test suites of ${T_NAME}"
    VERBATIM)
  add_custom_target(${T_NAME}_suites ALL DEPENDS "${suites_file}")
  # Until the program is built its suites are unknown: one entry says so and fails.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${T_NAME}_NOT_BUILT ${T_NAME}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# A library of the project that a test program links and no folder builds (renamed, or its
# folder gone) stops the configuration, instead of leaving the program unbuilt or its tests
# silently dropped.
function(tl_check_test_libraries)
  get_property(pairs GLOBAL PROPERTY TL_TEST_LIBRARIES)
  foreach(pair IN LISTS pairs)
    string(REPLACE ":" ";" parts "${pair}")
    list(GET parts 0 program)
    list(GET parts 1 lib)
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "the test program ${program} links ${lib}, which no folder builds")
    endif()
  endforeach()
endfunction()

# tl_bench(NAME n SOURCES ... LIBS ...): a Google Benchmark program, built only with TL_BENCH.
function(tl_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  tl_use_allocator(${B_NAME})
  target_compile_definitions(${B_NAME} PRIVATE TL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TL_BINARY_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchbin)
endfunction()

# tl_fuzz(NAME n SOURCES ... LIBS ...): a libFuzzer target, built only with TL_FUZZ (clang).
function(tl_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzbin)
  add_dependencies(fuzz_all ${F_NAME})
endfunction()

# Copies data/ (the shipped program-folder content) to bin/data on every build; generated
# files (templates made from data-src/) are added to the same folder by their own targets.
function(tl_stage_data)
  add_custom_target(tl_data ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data ${CMAKE_BINARY_DIR}/bin/data
    COMMENT "Staging shipped data")
endfunction()
