#pragma once
// The calling convention of the device-access library's entry points: the
// Windows API convention (__stdcall, the callee pops its arguments) on 32-bit
// Windows, the platform's default elsewhere. The colour library's entry
// points are plain C functions and need no mark.

#if defined(_WIN32) && !defined(_WIN64)
#define ZYL_WINAPI __stdcall
#else
#define ZYL_WINAPI
#endif
