# The SDK core is built as one static library per layer folder under lib/.
# Each layer links only the layers below it:
#
#   zyl_platform <- zyl_log <- zyl_transport <- zyl_print <- zyl_maint <- zyl_frame
#     <- zyl_exports
#
# and lib/exports turns zyl_exports into the two shared libraries. Every layer
# sees the headers of lib/ as "layer/file.h"; zyl_check_layers() (run at
# configure time and as a test) refuses an include that reaches up.

set(ZYL_LAYERS platform log transport print maint frame exports)
set(ZYL_LAYER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)

# zyl_layer(<layer> SOURCES ... [BELOW <lower layer target>])
function(zyl_layer layer)
  cmake_parse_arguments(A "" "BELOW" "SOURCES" ${ARGN})
  add_library(zyl_${layer} STATIC ${A_SOURCES})
  target_include_directories(zyl_${layer} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/lib)
  target_compile_options(zyl_${layer} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  # Whatever links the core in is the library itself: on Windows its
  # exports are dllexport there (dllimport for applications).
  target_compile_definitions(zyl_${layer} PUBLIC ZYLUSB_BUILDING_LIBRARY)
  if(A_BELOW)
    target_link_libraries(zyl_${layer} PUBLIC ${A_BELOW})
  endif()
endfunction()
