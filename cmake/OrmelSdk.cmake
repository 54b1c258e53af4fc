# The SDK for the family's other programs: the libraries of the rows marked SDK in
# cmake/Layers.cmake (the configuration frame and everything it links), installed as static
# archives with their public headers under include/ormel and the CMake package "Ormel"
# (find_package(Ormel CONFIG), imported targets Ormel::<name>).
#
# Static, not shared: the libraries carry no export annotations and promise no ABI (their headers
# pass std:: and Qt types by value, and the run-time modules take the JSON layer's own types), so
# a host must be built against the very SDK it runs with anyway; archives make that hold by
# construction, need no SONAME bookkeeping, and match the Windows build, which links everything in.
#
# ormel_sdk_aliases(): Ormel::<name> aliases of the SDK's libraries, so that a host inside this tree
# (the gallery) links the same names as one built against the installed package.
# ormel_sdk_install(): the install rules and the package files, all of component Development, which
# only an install that names it lays out (`cmake --install BUILD --component Development`; CPack's
# -dev package): a plain install is the program's alone. Sets ORMEL_SDK_PACKAGES to the packages
# the Config finds.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORMEL_SDK_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/ormel)
# The archives lie in the multiarch folder whatever the prefix, beside the modules' folder.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ORMEL_SDK_LIBRARY_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(ORMEL_SDK_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR})
endif()
set(ORMEL_SDK_PACKAGE_DIR ${ORMEL_SDK_LIBRARY_DIR}/cmake/Ormel)

# The Ormel::<name> of a library: its target name without "ormel_", unless named here.
set(ORMEL_SDK_EXPORT_NAMES ormel_app=core ormel_bs2api=bs2_api ormel_servicemanager=service_manager)

# Headers of the SDK's libraries that stay in the build: what only the libraries' own sources
# include (backends, the modules' boundaries, helpers of one file). No installed header may
# include one; the header test compiles every installed header alone and would fail.
set(ORMEL_SDK_PRIVATE_HEADERS
  platform/base/RuntimeModule.h platform/base/ThreadExitList.h
  platform/registry/Hive_posix.h platform/registry/RegistryName.h platform/registry/RegistryPath.h
  platform/tcp/SendQueue.h
  platform/json/JsonArena.h platform/json/JsonReaderModule.h platform/json/JsonSimdReader.h
  platform/json/Utf8Check.h
  platform/datetime/LocalZone.h
  platform/websocket/TlsSetup.h platform/websocket/WebSocketStream.h
  platform/websocket/WebSocketModule.h platform/websocket/WebSocketConnection.h
  platform/websocket/WebSocketURL.h platform/websocket/StreamSocket.h
  platform/svcctl/Win32ErrorText.h
  bs2_api/BaseAddress.h bs2_api/ReplyShape.h bs2_api/RequestText.h
  config_frame/Bs2LegacyUrl.h config_frame/TabbedList.h config_frame/TWrappingButton.h
  config_frame/TThreadGestioServei.h)

# Libraries the build links for their headers alone, which no installed header includes: a host
# needs neither them nor their development files.
set(ORMEL_SDK_BUILD_ONLY_LINKS Boost::headers)

# The package each imported target a library links comes from, as the package's Config finds it.
set(ORMEL_SDK_PACKAGE_OF Qt6=Qt6 SQLite=SQLite3 Threads=Threads CURL=CURL OpenSSL=OpenSSL
                         simdjson=simdjson)

# ormel_sdk_lookup(TABLE KEY OUT): OUT is the value of KEY in TABLE, a list of KEY=VALUE pairs;
# empty when KEY has none.
function(ormel_sdk_lookup table key out)
  set(value "")
  foreach(pair IN LISTS table)
    if(pair MATCHES "^([^=]+)=(.*)$" AND CMAKE_MATCH_1 STREQUAL key)
      set(value "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The targets among NAMES (names that are no target are passed over) whose TYPE is `type`.
function(_ormel_sdk_of_type type names out)
  set(found "")
  foreach(name IN LISTS names)
    if(TARGET ${name})
      get_target_property(actual ${name} TYPE)
      if(actual STREQUAL type)
        list(APPEND found ${name})
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A link item without the wrappers that don't change what it names.
function(_ormel_sdk_bare item out)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
  string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" item "${item}")
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

# The libraries of the SDK rows of cmake/Layers.cmake that this configuration builds. Each links
# only libraries of SDK rows (else the configuration stops: an installed archive would need one
# that isn't installed).
function(_ormel_sdk_targets out)
  get_property(rows GLOBAL PROPERTY ORMEL_SDK_LAYERS)
  set(targets "")
  foreach(row IN LISTS rows)
    ormel_layer_wanted(${row} wanted)
    if(wanted)
      get_property(defined DIRECTORY ${PROJECT_SOURCE_DIR}/${row} PROPERTY BUILDSYSTEM_TARGETS)
      _ormel_sdk_of_type(STATIC_LIBRARY "${defined}" libraries)
      list(APPEND targets ${libraries})
    endif()
  endforeach()
  set(broken "")
  foreach(target IN LISTS targets)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(item IN LISTS links)
      _ormel_sdk_bare("${item}" item)
      if(TARGET ${item} AND NOT item IN_LIST targets)
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          string(APPEND broken "\n  ${target} links ${item}")
        endif()
      endif()
    endforeach()
  endforeach()
  if(broken)
    message(FATAL_ERROR "SDK libraries that link libraries of no SDK row (mark the row SDK in "
                        "cmake/Layers.cmake, or drop the link):${broken}")
  endif()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_ormel_sdk_export_name target out)
  ormel_sdk_lookup("${ORMEL_SDK_EXPORT_NAMES}" ${target} name)
  if(NOT name)
    string(REGEX REPLACE "^ormel_" "" name ${target})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(ormel_sdk_aliases)
  _ormel_sdk_targets(targets)
  foreach(target IN LISTS targets)
    _ormel_sdk_export_name(${target} name)
    add_library(Ormel::${name} ALIAS ${target})
  endforeach()
endfunction()

# The run-time modules (MODULE libraries) that `target` opens: the ones it depends on.
function(_ormel_sdk_modules_of target out)
  get_target_property(deps ${target} MANUALLY_ADDED_DEPENDENCIES)
  _ormel_sdk_of_type(MODULE_LIBRARY "${deps}" modules)
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# The headers among `target`'s sources, relative to the source root.
function(_ormel_sdk_headers_of target out)
  set(headers "")
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$")
      get_filename_component(abs ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH header ${PROJECT_SOURCE_DIR} ${abs})
      list(APPEND headers ${header})
    endif()
  endforeach()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# Rewrites what `target` (one of `sdk`) passes on to what links it as a host needs it: our own
# libraries and system libraries by name as they are, the build-only ones for the build alone,
# each imported target left for the Config to find. Sets PACKAGES_OUT to those targets' packages
# and QT_OUT to the Qt components among them.
function(_ormel_sdk_link_interface target sdk packages_out qt_out)
  set(packages "")
  set(qt_components "")
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  set(rewritten "")
  foreach(item IN LISTS links)
    if(NOT item)
      continue()
    endif()
    _ormel_sdk_bare("${item}" bare)
    set(system_library FALSE)
    if(NOT TARGET ${bare} AND NOT bare MATCHES "::")
      set(system_library TRUE)  # by name: dl, ws2_32
    endif()
    if(bare IN_LIST sdk OR system_library)
      list(APPEND rewritten "${item}")
    elseif(bare IN_LIST ORMEL_SDK_BUILD_ONLY_LINKS)
      list(APPEND rewritten "$<BUILD_INTERFACE:${bare}>")
    else()
      string(REGEX REPLACE "::.*" "" prefix "${bare}")
      ormel_sdk_lookup("${ORMEL_SDK_PACKAGE_OF}" "${prefix}" package)
      if(NOT package)
        message(FATAL_ERROR "${target} links ${bare}, which the SDK neither installs nor finds: "
                            "name its package in ORMEL_SDK_PACKAGE_OF (${CMAKE_CURRENT_FUNCTION_LIST_FILE})")
      endif()
      list(APPEND packages ${package})
      if(package STREQUAL "Qt6")
        string(REGEX REPLACE "^Qt6::" "" component "${bare}")
        list(APPEND qt_components ${component})
      endif()
      list(APPEND rewritten "${item}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${rewritten}")
  set(${packages_out} ${packages} PARENT_SCOPE)
  set(${qt_out} ${qt_components} PARENT_SCOPE)
endfunction()

# The Config's lines that find PACKAGES (Qt with QT_COMPONENTS).
function(_ormel_sdk_find_lines packages qt_components out)
  set(lines "")
  foreach(package IN LISTS packages)
    if(package STREQUAL "Qt6")
      list(JOIN qt_components " " components)
      string(APPEND lines "find_dependency(Qt6 ${Qt6_VERSION} COMPONENTS ${components})\n")
    elseif(package STREQUAL "Threads")
      string(APPEND lines "set(THREADS_PREFER_PTHREAD_FLAG ON)\nfind_dependency(Threads)\n")
    else()
      string(APPEND lines "find_dependency(${package})\n")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The Config's lines that name the run-time MODULES (none: nothing).
function(_ormel_sdk_module_lines modules out)
  set(lines "")
  if(modules)
    set(files "")
    foreach(module IN LISTS modules)
      get_target_property(output ${module} OUTPUT_NAME)
      string(APPEND files " \"\${Ormel_RUNTIME_MODULE_DIR}/${CMAKE_SHARED_MODULE_PREFIX}${output}${CMAKE_SHARED_MODULE_SUFFIX}\"")
    endforeach()
    string(CONFIGURE [[
# The run-time modules that the libraries open at their first use (the JSON reader, the WebSocket
# connection). The imported targets put this folder on a host's run path; a host that ships its
# own copies installs these files into a folder its run path names.
set(Ormel_RUNTIME_MODULE_DIR "${PACKAGE_PREFIX_DIR}/@ORMEL_PRIVATE_LIBRARY_INSTALL_DIR@")
set(Ormel_RUNTIME_MODULES@files@)
]] lines @ONLY)
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(ormel_sdk_install)
  _ormel_sdk_targets(targets)
  set(packages "")
  set(qt_components "")
  set(public_headers "")
  set(all_headers "")
  set(all_modules "")
  foreach(target IN LISTS targets)
    _ormel_sdk_export_name(${target} name)
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})

    # Headers resolve from the source root in the build and from include/ormel when installed.
    get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set(rewritten "")
    foreach(dir IN LISTS includes)  # (an unset property reads "includes-NOTFOUND": no items)
      if(NOT dir)
        continue()
      endif()
      list(APPEND rewritten "$<BUILD_INTERFACE:${dir}>")
    endforeach()
    list(APPEND rewritten "$<INSTALL_INTERFACE:${ORMEL_SDK_INCLUDE_DIR}>")
    set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${rewritten}")

    _ormel_sdk_link_interface(${target} "${targets}" target_packages target_qt)
    list(APPEND packages ${target_packages})
    list(APPEND qt_components ${target_qt})

    # A library that opens run-time modules finds them, in a host, in the SDK's module folder.
    _ormel_sdk_modules_of(${target} modules)
    list(APPEND all_modules ${modules})
    if(modules)
      set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_OPTIONS
        "$<INSTALL_INTERFACE:LINKER:-rpath,$<INSTALL_PREFIX>/${ORMEL_PRIVATE_LIBRARY_INSTALL_DIR}>")
    endif()

    _ormel_sdk_headers_of(${target} headers)
    list(APPEND all_headers ${headers})
    foreach(header IN LISTS headers)
      if(NOT header IN_LIST ORMEL_SDK_PRIVATE_HEADERS)
        list(APPEND public_headers ${header})
      endif()
    endforeach()
  endforeach()
  foreach(module IN LISTS all_modules)  # what only a module holds is private by nature
    _ormel_sdk_headers_of(${module} headers)
    list(APPEND all_headers ${headers})
  endforeach()
  # A stale entry is an error; one this configuration leaves out (the other platform's) is not.
  get_property(not_built GLOBAL PROPERTY ORMEL_NOT_BUILT)
  foreach(header IN LISTS ORMEL_SDK_PRIVATE_HEADERS)
    if(NOT header IN_LIST all_headers AND NOT header MATCHES "_posix\\.h$|_win32\\.h$"
       AND NOT ${PROJECT_SOURCE_DIR}/${header} IN_LIST not_built)
      message(FATAL_ERROR "ORMEL_SDK_PRIVATE_HEADERS names ${header}, which no SDK library holds")
    endif()
  endforeach()

  install(TARGETS ${targets} EXPORT OrmelTargets
          ARCHIVE DESTINATION ${ORMEL_SDK_LIBRARY_DIR} COMPONENT Development EXCLUDE_FROM_ALL)
  # CMake never strips archives (a full strip would take their symbol tables); an install with
  # --strip (and so the .deb) drops their debug data and comments as Debian's dh_strip does.
  if(CMAKE_STRIP AND NOT MSVC)
    set(archives "")
    foreach(target IN LISTS targets)
      list(APPEND archives "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORMEL_SDK_LIBRARY_DIR}/$<TARGET_FILE_NAME:${target}>")
    endforeach()
    list(JOIN archives " " archives)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment --remove-section=.note
                          --enable-deterministic-archives ${archives} COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT Development EXCLUDE_FROM_ALL)
  endif()
  foreach(header IN LISTS public_headers)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${ORMEL_SDK_INCLUDE_DIR}/${folder}
            COMPONENT Development EXCLUDE_FROM_ALL)
  endforeach()
  # The installed headers, one a line (below include/ormel): what the header test compiles.
  list(JOIN public_headers "\n" listing)
  file(WRITE ${PROJECT_BINARY_DIR}/sdk-headers.txt "${listing}\n")

  # The Config finds what the archives link, in the order the build found it.
  list(REMOVE_DUPLICATES packages)
  list(REMOVE_DUPLICATES qt_components)
  _ormel_sdk_find_lines("${packages}" "${qt_components}" ORMEL_SDK_FIND_DEPENDENCIES)
  _ormel_sdk_module_lines("${all_modules}" ORMEL_SDK_MODULE_LINES)
  set(ORMEL_SDK_PACKAGES ${packages} PARENT_SCOPE)
  install(EXPORT OrmelTargets NAMESPACE Ormel:: DESTINATION ${ORMEL_SDK_PACKAGE_DIR}
          COMPONENT Development EXCLUDE_FROM_ALL)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/OrmelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/sdk/OrmelConfig.cmake INSTALL_DESTINATION ${ORMEL_SDK_PACKAGE_DIR})
  # Same major version: a 1.x host builds against any later 1.y.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/sdk/OrmelConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/sdk/OrmelConfig.cmake ${PROJECT_BINARY_DIR}/sdk/OrmelConfigVersion.cmake
          DESTINATION ${ORMEL_SDK_PACKAGE_DIR} COMPONENT Development EXCLUDE_FROM_ALL)
endfunction()
