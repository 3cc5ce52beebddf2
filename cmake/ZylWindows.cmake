# The Windows build (mingw-w64 cross compilers, see cmake/toolchains): the
# SDK DLLs from the layers above, the outside DLLs, the tools, print_photo,
# the pipe bridge for virtual printers, the tests that run under wine, and
# the zip package (scripts/package windows-x86).

# LittleCMS 2 for Windows, built from Debian's source by
# scripts/build-lcms2-windows into build/lcms2-windows/<triplet>.
set(ZYL_LCMS2_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/build/lcms2-windows/${ZYL_MINGW_TRIPLET}
    CACHE PATH "LittleCMS 2 built for this Windows target (include/, lib/liblcms2.a)")
if(NOT EXISTS ${ZYL_LCMS2_WINDOWS_DIR}/lib/liblcms2.a)
  message(FATAL_ERROR "LittleCMS 2 for ${ZYL_MINGW_TRIPLET} is missing: run scripts/build-lcms2-windows ${ZYL_MINGW_TRIPLET}")
endif()
add_library(ZylLcms2Windows STATIC IMPORTED GLOBAL)
set_target_properties(ZylLcms2Windows PROPERTIES
  IMPORTED_LOCATION ${ZYL_LCMS2_WINDOWS_DIR}/lib/liblcms2.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZYL_LCMS2_WINDOWS_DIR}/include
  INTERFACE_COMPILE_DEFINITIONS CMS_NO_REGISTER_KEYWORD)
add_library(PkgConfig::ZYL_LCMS2 ALIAS ZylLcms2Windows)

# zyl_def_from_version_script(<out var> <version script> <def file>):
# writes a module-definition file that exports the global names of a Linux
# version script, so both systems export one list; <out var> is the file.
function(zyl_def_from_version_script out map def)
  # Every "name;" of the script ("local: *;" is no name); the semicolons
  # become the list's separators.
  file(READ ${map} text)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*;" names "${text}")
  string(REPLACE ";;" ";" names "${names}")
  list(FILTER names EXCLUDE REGEX "^$")
  list(TRANSFORM names PREPEND "    ")
  list(JOIN names "\n" names)
  get_filename_component(library ${def} NAME_WE)
  file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${library}.dll\nEXPORTS\n${names}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map})
  set(${out} ${def} PARENT_SCOPE)
endfunction()

add_subdirectory(ext/qorusbctrl)
add_subdirectory(ext/colormatch)
add_subdirectory(tools/device_dir)
add_subdirectory(tools/cmd)
add_subdirectory(tools/flash)
# print_photo reads photos through WIC on Windows (wic_io.cpp).
if(EXISTS ${PROJECT_SOURCE_DIR}/examples/print_photo/wic_io.cpp)
  add_subdirectory(examples)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/emulator/pipe-bridge/CMakeLists.txt)
  add_subdirectory(emulator/pipe-bridge)
endif()

if(ZYL_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()

include(cmake/ZylWindowsPackage.cmake OPTIONAL)
