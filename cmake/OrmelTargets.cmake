# Helpers shared by every folder's CMakeLists.txt.

# A scrambler key must be 16 distinct characters of the scrambler's alphabet.
function(ormel_check_scrambler_key key)
  string(LENGTH "${key}" len)
  if(NOT len EQUAL 16 OR NOT key MATCHES "^[0-9A-Za-z+/]+$")
    message(FATAL_ERROR "ORMEL_SCRAMBLER_KEY must be 16 characters of 0-9, A-Z, a-z, + and /")
  endif()
  foreach(i RANGE 0 15)
    string(SUBSTRING "${key}" ${i} 1 c)
    string(REGEX MATCHALL "[${c}]" hits "${key}")
    list(LENGTH hits n)
    if(NOT n EQUAL 1)
      message(FATAL_ERROR "ORMEL_SCRAMBLER_KEY repeats the character '${c}'")
    endif()
  endforeach()
endfunction()

# ormel_library(NAME [QT] SOURCES ... [LIBS ...])
# A static library whose headers are included from the repository root ("platform/base/Text.h").
function(ormel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# ormel_gtest(NAME SOURCES ... [LIBS ...])
# A GoogleTest executable; every test case becomes one CTest test. Each test runs in a fresh
# process, so process-wide state (the shared settings store, identity values) starts clean.
function(ormel_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ormel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# ormel_qttest(NAME SOURCES ... [LIBS ...])
# A Qt Test executable run offscreen as one CTest test.
function(ormel_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ormel_testsupport Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# ormel_benchmark(NAME SOURCES ... [LIBS ...]): built with the project, never run by the tests.
function(ormel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
