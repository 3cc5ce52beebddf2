# The Windows kit end to end under wine (e2e/run_e2e.py): zylcmd.exe,
# print_photo.exe, zylflash.exe and the SDK against a Linux virtual printer
# through zyl-pipe-bridge.exe, each beside the Linux build (ZYL_LINUX_BIN_DIR)
# doing the same. Only the 64-bit build runs them.
add_executable(sdk_test ${CMAKE_CURRENT_LIST_DIR}/e2e/sdk_test.cpp)
target_include_directories(sdk_test PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(sdk_test PRIVATE R7310usb)
add_dependencies(sdk_test QorUsbCtrl R7310ColorMatch zyl-pipe-bridge)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  foreach(scenario zylcmd png icc jpeg zylflash sharing watch)
    add_test(NAME windows.e2e.${scenario}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/e2e/run_e2e.py ${scenario}
                     --linux-bin ${ZYL_LINUX_BIN_DIR} --win-bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                     --source ${PROJECT_SOURCE_DIR} -- ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(windows.e2e.${scenario} PROPERTIES LABELS "windows" SKIP_RETURN_CODE 77 TIMEOUT 600)
  endforeach()
endif()
