# Windows: the program and doorctl (static, so nothing else is needed beside them) and the icon
# under Program Files, a Start-menu entry and an uninstaller, as the 64-bit Unicode NSIS installer
# that `cpack -G NSIS` makes (Debian's nsis has the amd64 stubs). The settings are the user's
# registry, made by the program and never touched by the installer or the uninstaller.
set(app_id com.korvix.OrmelDoorOpener)
set(ormel_icon ${CMAKE_CURRENT_SOURCE_DIR}/icons/${app_id}.ico)

if(TARGET ormel-door-opener)
  # The program's own icon, which Explorer, the task bar and the Start-menu entry show.
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/ormel-door-opener.rc
       CONTENT "1 ICON \"${ormel_icon}\"\n")
  target_sources(ormel-door-opener PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/ormel-door-opener.rc)
  install(TARGETS ormel-door-opener RUNTIME DESTINATION bin COMPONENT Program)
  install(FILES ${ormel_icon} DESTINATION . COMPONENT Program)
endif()
if(TARGET doorctl)
  install(TARGETS doorctl RUNTIME DESTINATION bin COMPONENT Program)
endif()

set(CPACK_GENERATOR NSIS)
# The program alone, in one piece (the SDK's component, Development, is for `cmake --install`).
set(CPACK_COMPONENTS_ALL Program)
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_PACKAGE_NAME ormel-door-opener)
set(CPACK_PACKAGE_VENDOR KORVIX)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Opens a site's doors with one button per door")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Ormel Door Opener")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Ormel Door Opener")
set(CPACK_PACKAGE_EXECUTABLES ormel-door-opener "Ormel Door Opener")
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_PACKAGE_NAME "Ormel Door Opener")
set(CPACK_NSIS_DISPLAY_NAME "Ormel Door Opener")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${ormel_icon})
set(CPACK_NSIS_MUI_UNIICON ${ormel_icon})
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\ormel-door-opener.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer, Unicode like the program. The installer keeps its folder's name under the
# vendor's key, which the uninstaller removes; once it has succeeded, the vendor's key goes too if
# nothing else of the vendor's is in it.
set(CPACK_NSIS_DEFINES "  Target amd64-unicode
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX 'Software\\\\KORVIX'
FunctionEnd")
include(CPack)
