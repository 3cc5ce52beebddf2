# The Windows kit as a zip (CPack ZIP, scripts/package windows-x86):
#   bin/      the DLLs, the tools, print_photo and the pipe bridge
#   include/  the public headers
#   lib/      import libraries (R7310usb.lib, R7310Mainte.lib) and the
#             module-definition files with the fixed ordinals
#   docs/     the Windows notes and the outside-library contract
foreach(target R7310usb R7310Mainte zylcmd zylflash print_photo zyl-pipe-bridge)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  endif()
endforeach()
# The outside DLLs without import libraries: the SDK loads them by name at
# run time and applications never link them.
foreach(target QorUsbCtrl R7310ColorMatch QorColorMatch)
  install(FILES $<TARGET_FILE:${target}> DESTINATION bin)
endforeach()
install(FILES ${ZYL_DEF_FILE_USB} ${ZYL_DEF_FILE_MAINTE} DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/zylusb.h ${PROJECT_SOURCE_DIR}/include/zylusb_result.h
              ${PROJECT_SOURCE_DIR}/include/zylusb_devices.h DESTINATION include)
foreach(doc windows.md outside-libraries.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/docs/${doc})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/${doc} DESTINATION docs)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION docs)

# Everything the zip holds, as one target (scripts/package builds only this).
add_custom_target(zyl_installable)
foreach(target R7310usb R7310Mainte QorUsbCtrl R7310ColorMatch QorColorMatch zylcmd zylflash print_photo
               zyl-pipe-bridge)
  if(TARGET ${target})
    add_dependencies(zyl_installable ${target})
  endif()
endforeach()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i686")
  set(_zyl_win_arch x86)
else()
  set(_zyl_win_arch x64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zyl-r7310)
set(CPACK_PACKAGE_VENDOR "ZYL-R7310 printer kit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zyl-r7310-${PROJECT_VERSION}-windows-${_zyl_win_arch})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
