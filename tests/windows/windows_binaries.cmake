# Export and import tables, runtime dependencies and (x86) calling
# conventions of the built DLLs and programs, read with objdump on the host.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i686")
  set(_zyl_arch x86)
else()
  set(_zyl_arch x64)
endif()
add_test(NAME windows.binaries
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_binaries.py --bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                 --exports ${CMAKE_BINARY_DIR}/exports --objdump ${CMAKE_OBJDUMP} --arch ${_zyl_arch})
set_tests_properties(windows.binaries PROPERTIES LABELS "windows")
