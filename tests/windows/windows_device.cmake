# Device access under wine: QorUsbCtrl.dll, loaded by name, against a Linux
# virtual printer (the Linux build's, from ZYL_LINUX_BIN_DIR) served by
# zyl-pipe-bridge.exe; wine_harness.py starts and stops both and answers the
# program's cues. Built for both architectures; only the 64-bit build runs it.
set(ZYL_LINUX_BIN_DIR ${PROJECT_SOURCE_DIR}/build/debug/bin
    CACHE PATH "The Linux build's programs (zyl-virtual-printer, zyl-printer-ctl) for the Windows end-to-end tests")
add_executable(device_access_test ${CMAKE_CURRENT_LIST_DIR}/device/device_access_test.cpp)
target_link_libraries(device_access_test PRIVATE user32)
add_dependencies(device_access_test QorUsbCtrl zyl-pipe-bridge)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_test(NAME windows.device_access
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/device/run_device_access.py
                   --linux-bin ${ZYL_LINUX_BIN_DIR} --bridge $<TARGET_FILE:zyl-pipe-bridge>
                   --test $<TARGET_FILE:device_access_test> -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows.device_access PROPERTIES LABELS "windows" SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
