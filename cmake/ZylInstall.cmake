# Installation like any Linux library (cmake --install, GNUInstallDirs):
#
#   ${libdir}/zylusb/          the SDK libraries' real files and the outside
#                              libraries they load from their own directory
#                              (libQorUsbCtrl.so, libR7310ColorMatch.so,
#                              libQorColorMatch.so: private names, kept out of
#                              the public library directory)
#   ${libdir}/libR7310usb.so.1 -> zylusb/libR7310usb.so.1   (runtime)
#   ${libdir}/libR7310usb.so   -> libR7310usb.so.1          (development)
#   (the same for R7310Mainte)
#   ${includedir}              zylusb.h, zylusb_result.h, zylusb_devices.h
#   ${libdir}/pkgconfig        r7310usb.pc, r7310mainte.pc
#   ${libdir}/cmake/ZylR7310   find_package(ZylR7310) with Zyl::R7310usb, Zyl::R7310Mainte
#   ${bindir}                  zylcmd, zylflash, print_photo (RUNPATH $ORIGIN/../${libdir});
#                              zyl-virtual-printer, zyl-printer-ctl
#   ${mandir}/man1             their manual pages
#   ${bindir}/zyl-printer-app  the printer application (when PAPPL is there), with
#                              its ICC profiles in ${datadir}/zyl-printer-app and
#                              systemd units in lib/systemd/{user,system}
#
# The SDK resolves its own real file, so it finds the outside libraries in
# ${libdir}/zylusb even when loaded through the public links.
# Components: runtime, dev, virtualprinter, printerapp (one Debian package each).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZYL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zylusb)
file(RELATIVE_PATH _zyl_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(ZYL_TOOL_RUNPATH "$ORIGIN/${_zyl_bin_to_lib}")

# ---- libraries -------------------------------------------------------------------
install(TARGETS R7310usb R7310Mainte
        LIBRARY DESTINATION ${ZYL_PRIVATE_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
install(TARGETS QorUsbCtrl R7310ColorMatch QorColorMatch
        LIBRARY DESTINATION ${ZYL_PRIVATE_LIBDIR} COMPONENT runtime)

set(_zyl_links ${CMAKE_BINARY_DIR}/install-links)
foreach(name R7310usb R7310Mainte)
  set(soname lib${name}.so.${PROJECT_VERSION_MAJOR})
  file(MAKE_DIRECTORY ${_zyl_links}/runtime ${_zyl_links}/dev)
  file(CREATE_LINK zylusb/${soname} ${_zyl_links}/runtime/${soname} SYMBOLIC)
  file(CREATE_LINK ${soname} ${_zyl_links}/dev/lib${name}.so SYMBOLIC)
  install(FILES ${_zyl_links}/runtime/${soname} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
  install(FILES ${_zyl_links}/dev/lib${name}.so DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endforeach()

# ---- headers, pkg-config, CMake package ---------------------------------------------
install(FILES include/zylusb.h include/zylusb_result.h include/zylusb_devices.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# Relocatable: the prefix is found from the file's own place.
file(RELATIVE_PATH ZYL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZYL_PC_TO_PREFIX "${ZYL_PC_TO_PREFIX}")
foreach(pc r7310usb r7310mainte)
  if(pc STREQUAL "r7310usb")
    set(ZYL_PC_LIBRARY R7310usb)
    set(ZYL_PC_DESCRIPTION "ZYL-R7310 photo printer SDK: list printers, read state and media, print pages")
  else()
    set(ZYL_PC_LIBRARY R7310Mainte)
    set(ZYL_PC_DESCRIPTION "ZYL-R7310 photo printer SDK with maintenance: firmware download, EEPROM, diagnosis")
  endif()
  configure_file(cmake/install/zylusb.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

set(ZYL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZylR7310)
configure_package_config_file(cmake/install/ZylR7310Config.cmake.in ${CMAKE_BINARY_DIR}/cmake/ZylR7310Config.cmake
                              INSTALL_DESTINATION ${ZYL_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/ZylR7310ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/ZylR7310Config.cmake ${CMAKE_BINARY_DIR}/cmake/ZylR7310ConfigVersion.cmake
        DESTINATION ${ZYL_CMAKE_DIR} COMPONENT dev)

# ---- tools, virtual printer, manual pages -------------------------------------------
set_target_properties(zylcmd zylflash print_photo PROPERTIES INSTALL_RPATH "${ZYL_TOOL_RUNPATH}")
install(TARGETS zylcmd zylflash print_photo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(TARGETS zyl-virtual-printer zyl-printer-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT virtualprinter)
install(FILES docs/man/zylcmd.1 docs/man/zylflash.1 docs/man/print_photo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES docs/man/zyl-virtual-printer.1 docs/man/zyl-printer-ctl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT virtualprinter)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# ---- printer application (optional: built only with PAPPL) ---------------------------
set(ZYL_COMPONENTS runtime dev virtualprinter)
if(TARGET zyl-printer-app)
  list(APPEND ZYL_COMPONENTS printerapp)
  set_target_properties(zyl-printer-app PROPERTIES INSTALL_RPATH "${ZYL_TOOL_RUNPATH}")
  install(TARGETS zyl-printer-app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT printerapp)
  install(FILES ${CMAKE_BINARY_DIR}/share/zyl-printer-app/srgb.icc ${CMAKE_BINARY_DIR}/share/zyl-printer-app/zyl-r7310.icc
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zyl-printer-app COMPONENT printerapp)
  install(FILES ${ZYLAPP_UNIT_DIR}/user/zyl-printer-app.service DESTINATION lib/systemd/user COMPONENT printerapp)
  install(FILES ${ZYLAPP_UNIT_DIR}/system/zyl-printer-app.service DESTINATION lib/systemd/system
          COMPONENT printerapp)
  install(FILES docs/man/zyl-printer-app.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT printerapp)
endif()

# ---- Debian packages (scripts/package) -----------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zyl-r7310)
set(CPACK_PACKAGE_VENDOR "ZYL-R7310 printer kit")
set(CPACK_PACKAGE_CONTACT "ZYL-R7310 printer kit developers <kit@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host software kit for the ZYL-R7310 dye-sublimation photo printer")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZYL_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs of other packages that link the SDK (zyl-printer-app) find it in
# the build tree; their dependency on libzylr7310-1 is written out below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzylr7310-1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
# The broker's udev rule and tmpfiles entry take effect at once; nothing else
# needs a maintainer script.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/install/postinst
                                                ${PROJECT_SOURCE_DIR}/cmake/install/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "ZYL-R7310 printer kit: SDK libraries, outside libraries, zylcmd, zylflash, print_photo and the USB broker")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzylr7310-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libzylr7310-1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "ZYL-R7310 printer kit: headers, pkg-config files and CMake package")
set(CPACK_DEBIAN_VIRTUALPRINTER_PACKAGE_NAME zyl-virtualprinter)
set(CPACK_DEBIAN_VIRTUALPRINTER_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_VIRTUALPRINTER_DESCRIPTION "ZYL-R7310 virtual printer on a Unix socket, for development without hardware")
set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_NAME zyl-printer-app)
set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_DEPENDS "libzylr7310-1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/install/printer-app/postinst
                                                   ${PROJECT_SOURCE_DIR}/cmake/install/printer-app/postrm)
set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# DNS-SD announcements need avahi; the application works without.
set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_SUGGESTS avahi-daemon)
# PDF documents (and so CUPS queues' copies and PostScript) need Poppler's tools.
set(CPACK_DEBIAN_PRINTERAPP_PACKAGE_RECOMMENDS poppler-utils)
set(CPACK_COMPONENT_PRINTERAPP_DESCRIPTION "ZYL-R7310 IPP Everywhere printer application (PAPPL): photos from any application, lp, print dialogs, phones")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)

# Everything `cmake --install` copies, as one target, so that a build that
# only installs (or checks the install) builds nothing else.
add_custom_target(zyl_installable)
foreach(target R7310usb R7310Mainte QorUsbCtrl R7310ColorMatch QorColorMatch zylcmd zylflash print_photo
               zyl-virtual-printer zyl-printer-ctl zyl-usb-broker zyl-printer-app zylapp_profiles)
  if(TARGET ${target})
    add_dependencies(zyl_installable ${target})
  endif()
endforeach()
