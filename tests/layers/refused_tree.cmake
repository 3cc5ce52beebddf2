# Builds a tiny source tree with one include that breaks the layering and
# expects the layer check to refuse it (and to accept the same tree without it).
set(cases_log_includes_frame "lib/log/log.cpp" "#include \"frame/zylusb_object.h\"")
set(cases_transport_includes_print "lib/transport/usb_send.h" "#include \"print/device_state.h\"")
set(cases_frame_includes_exports "lib/frame/zylusb_object.cpp" "#include \"exports/call_frame.h\"")
set(cases_tool_includes_lib "tools/cmd/main.cpp" "#include \"transport/result.h\"")
set(cases_print_includes_os_header "lib/print/print_job.cpp" "#include <unistd.h>")
set(cases_frame_includes_windows_header "lib/frame/device_loader.cpp" "#  include <Windows.h>")
set(cases_public_header_includes_os_header "include/zylusb.h" "#include <sys/types.h>")
list(GET cases_${CASE} 0 file)
list(GET cases_${CASE} 1 line)

file(REMOVE_RECURSE ${WORK})
# lib/platform is the one place of the OS headers: the clean tree has one.
file(WRITE ${WORK}/lib/platform/platform.h "#pragma once\n#include <unistd.h>\n#include <windows.h>\n")
file(WRITE ${WORK}/lib/transport/result.h "#pragma once\n#include \"platform/platform.h\"\n")
# Standard and public headers are fine everywhere.
if(file MATCHES "^tools/")
  file(WRITE ${WORK}/${file} "#include <zylusb.h>\n")
elseif(file MATCHES "^include/")
  file(WRITE ${WORK}/${file} "#include <stdint.h>\n#include <stddef.h>\n")
else()
  file(WRITE ${WORK}/${file} "#include \"platform/platform.h\"\n#include <cstdint>\n#include <stdint.h>\n#include <zylusb.h>\n")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK} RESULT_VARIABLE clean_result)
if(NOT clean_result EQUAL 0)
  message(FATAL_ERROR "the check refused a tree that keeps the layers")
endif()

file(APPEND ${WORK}/${file} "${line}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK} RESULT_VARIABLE bad_result
                ERROR_VARIABLE bad_output)
if(bad_result EQUAL 0)
  message(FATAL_ERROR "the check accepted ${file} with: ${line}")
endif()
if(NOT bad_output MATCHES "layer check failed")
  message(FATAL_ERROR "the check failed without naming the layer fault: ${bad_output}")
endif()
