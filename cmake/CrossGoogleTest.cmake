# Cross builds: GoogleTest and GoogleMock from their sources (Debian's googletest package), built
# with the target compiler; they define the GTest:: names find_package(GTest) gives.
set(ORMEL_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${ORMEL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${ORMEL_GOOGLETEST_SOURCE_DIR} (set ORMEL_GOOGLETEST_SOURCE_DIR)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ORMEL_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
  # Our warning flags are for our code.
  set_target_properties(${lib} PROPERTIES COMPILE_OPTIONS "")
endforeach()
