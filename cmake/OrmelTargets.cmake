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

# ormel_not_built(FILE...): files of the calling folder that this configuration deliberately
# leaves out (a target switched off by an option, the window without Qt, tests of the other
# platform's backend), so ormel_check_sources accepts them.
function(ormel_not_built)
  foreach(file IN LISTS ARGN)
    get_filename_component(abs ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY ORMEL_NOT_BUILT ${abs})
  endforeach()
endfunction()

# ormel_check_sources(): called once, at the end of the top-level CMakeLists.txt. Every .h/.cpp
# of a module folder (not below it) must be a source of some target, so with written-out source
# lists a new file can't be left out of the build unnoticed. Files of the other platform (_win32
# or _posix in the name) are exempt.
function(ormel_check_sources)
  get_property(dirs GLOBAL PROPERTY ORMEL_MODULE_DIRS)
  get_property(built GLOBAL PROPERTY ORMEL_NOT_BUILT)
  foreach(dir IN LISTS dirs ITEMS ${PROJECT_SOURCE_DIR})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      get_target_property(base ${target} SOURCE_DIR)
      if(NOT sources)
        continue()
      endif()
      foreach(source IN LISTS sources)
        get_filename_component(source_abs ${source} ABSOLUTE BASE_DIR ${base})
        list(APPEND built ${source_abs})
      endforeach()
    endforeach()
  endforeach()
  if(WIN32)
    set(other_platform "_posix[_.]")
  else()
    set(other_platform "_win32[_.]")
  endif()
  set(unlisted "")
  foreach(dir IN LISTS dirs)
    file(GLOB present ${dir}/*.h ${dir}/*.cpp)
    foreach(file IN LISTS present)
      get_filename_component(name ${file} NAME)
      if(NOT name MATCHES "${other_platform}" AND NOT file IN_LIST built)
        string(APPEND unlisted "\n  ${file}")
      endif()
    endforeach()
  endforeach()
  if(unlisted)
    message(FATAL_ERROR "In no target's source list (add them to their folder's CMakeLists.txt):${unlisted}")
  endif()
endfunction()

# ormel_library(NAME [AUTOMOC] SOURCES ... [LIBS ...])
# A static library whose headers are included from the repository root ("platform/base/Text.h").
# LIBS are what its sources include, no more (the layer check test keeps the includes honest).
# AUTOMOC: the library has Q_OBJECT classes.
function(ormel_library name)
  cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# ormel_retry_failed_start(TARGET): through an emulator (Wine), a test program whose start itself
# failed (no output at all) is started again (cmake/RetryFailedStart.sh); a failure of the test's
# own is passed on as it came, so a flaky test still fails.
function(ormel_retry_failed_start target)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_HOST_UNIX)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/cmake/RetryFailedStart.sh;${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
endfunction()

# ormel_gtest(NAME SOURCES ... [LIBS ...])
# A GoogleTest executable; every test case becomes one CTest test. Each test runs in a fresh
# process, so process-wide state (the shared settings store, identity values) starts clean.
function(ormel_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ormel_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  ormel_retry_failed_start(${name})  # a listing that fails stops the whole run
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# ormel_qttest(NAME SOURCES ... [LIBS ...])
# A Qt Test executable run offscreen as one CTest test; its test class is a Q_OBJECT.
function(ormel_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ormel_testsupport Qt6::Test)
  ormel_retry_failed_start(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# ormel_build_paths(TARGET NAME PATH [NAME PATH]...): compiles each PATH (a file or folder of the
# source or build tree; generator expressions allowed) into TARGET as the string macro NAME,
# relative to TARGET's own folder; FromProgramFolder (tests/support/ProgramFolder.h) makes it
# whole. A whole path would name the checkout's folder on the compile line, and a clone at another
# path would never hit the compiler cache.
function(ormel_build_paths target)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    target_compile_definitions(${target} PRIVATE
      "${name}=\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>\"")
  endwhile()
endfunction()

# ormel_benchmark(NAME SOURCES ... [LIBS ...]): built with the project, never run by the tests.
function(ormel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
