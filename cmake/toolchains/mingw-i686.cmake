# Cross build for Windows with Debian's mingw-w64 (posix thread model), i686.
set(ZYL_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# SSE2 as the baseline, as on every 32-bit x86 PC Windows 8 and later run on
# (the pixel kernels choose wider instruction sets at run time).
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
