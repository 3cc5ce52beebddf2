// Windows: the DLL pins itself when loaded, so FreeLibrary never unmaps it
// (as -z nodelete does on Linux): colour-world handles and the helper
// thread stay valid for threads still using them after an unload.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCWSTR>(instance), &self);
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
