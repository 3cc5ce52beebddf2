# Cross build for Windows with Debian's mingw-w64 (posix thread model), x86_64.
set(ZYL_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
