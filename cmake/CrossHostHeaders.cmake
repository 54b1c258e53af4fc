# Cross builds: Boost.Asio and RapidJSON are header-only, so the build machine's headers serve the
# target too. They are taken in through a folder of their own that holds just these two trees, so
# the target compiler never sees the build machine's C library headers next to them.
set(ORMEL_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the build machine's boost/ and rapidjson/ headers are")
set(ormel_host_headers ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ormel_host_headers})
foreach(tree IN ITEMS boost rapidjson)
  if(NOT EXISTS ${ORMEL_HOST_INCLUDE_DIR}/${tree})
    message(FATAL_ERROR "No ${tree} headers in ${ORMEL_HOST_INCLUDE_DIR} (set ORMEL_HOST_INCLUDE_DIR)")
  endif()
  file(CREATE_LINK ${ORMEL_HOST_INCLUDE_DIR}/${tree} ${ormel_host_headers}/${tree} SYMBOLIC)
endforeach()

add_library(Boost::headers INTERFACE IMPORTED)
# As system headers: their warnings are not ours.
target_include_directories(Boost::headers SYSTEM INTERFACE ${ormel_host_headers})
set(RAPIDJSON_INCLUDE_DIRS ${ormel_host_headers})
