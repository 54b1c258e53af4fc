# Windows with the static Qt of scripts/windows-deps.sh: every program also links the offscreen
# platform plugin beside the default (windows) one, so the tests run without a desktop as they do
# on Linux (the test prefix sets QT_QPA_PLATFORM; a program asks for the desktop with
# "-platform windows"). Included once, at the end of the top-level CMakeLists.txt.
function(ormel_import_offscreen_plugin dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ormel_import_offscreen_plugin(${subdir})
  endforeach()
endfunction()
ormel_import_offscreen_plugin(${PROJECT_SOURCE_DIR})
