# The platform layer's Windows tests (lib/platform/win32): named mutexes
# between processes, threads and workers, the module directory, files and the
# log in c:\bin, message-pipe transfers and the device-change window. Built
# for both architectures; run under wine by the 64-bit build only.
#
# The program is also its own second process (child_process.h); the probe DLL
# lives in a folder of its own beside it (module_test.cpp). The cases shared
# with Linux come from tests/platform.

add_library(zyl_platform_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/module_probe.cpp)
target_link_libraries(zyl_platform_probe PRIVATE zyl_platform)
set_target_properties(zyl_platform_probe PROPERTIES PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:windows_platform_test>/platform-probe)

set(ZYL_PLATFORM_TESTS ${PROJECT_SOURCE_DIR}/tests/platform)
add_executable(windows_platform_test
  ${CMAKE_CURRENT_LIST_DIR}/platform_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_count_toolhelp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/named_mutex_process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_and_log_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipe_io_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_change_test.cpp
  # The cases Linux and Windows share.
  ${ZYL_PLATFORM_TESTS}/named_mutex_threads_test.cpp
  ${ZYL_PLATFORM_TESTS}/timed_thread_test.cpp
  ${ZYL_PLATFORM_TESTS}/worker_test.cpp)
target_include_directories(windows_platform_test PRIVATE ${ZYL_PLATFORM_TESTS} ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(windows_platform_test PRIVATE
  ZYL_PROBE_FOLDER="platform-probe" ZYL_PROBE_NAME="zyl_platform_probe")
target_link_libraries(windows_platform_test PRIVATE zyl_log zyl_platform gtest user32)
add_dependencies(windows_platform_test zyl_platform_probe)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_test(NAME windows.platform COMMAND windows_platform_test)
  set_tests_properties(windows.platform PROPERTIES LABELS "windows;platform" TIMEOUT 300)
endif()
