# Shared part of the mingw-w64 toolchain files: Debian's posix-thread-model
# compilers (std::thread over winpthreads), the target's own sysroot, and the
# compiler runtime (libgcc, libstdc++, winpthread) linked statically, so every
# DLL and program depends on Windows' own DLLs and the kit's only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZYL_MINGW_TRIPLET})
set(CMAKE_C_COMPILER ${ZYL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZYL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZYL_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${ZYL_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${ZYL_MINGW_TRIPLET}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${ZYL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Unicode Windows API by default; Windows 7 as the oldest system.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# Programs built here run under Debian's 64-bit wine (tests only).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run)
