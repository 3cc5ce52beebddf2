// A DLL holding its own copy of the platform layer, placed in a folder of its
// own: what the platform says about "the module that holds this code" when
// that module is a library and not the program.

#include <string>

#include "platform/platform.h"

extern "C" __declspec(dllexport) const char *probeOwnDirectory()
{
    static std::string dir;
    dir = zyl::platform::ownDirectory();
    return dir.c_str();
}

extern "C" __declspec(dllexport) void *probeLoadBesideSelf(const char *fileName)
{
    return zyl::platform::loadLibraryBesideSelf(fileName);
}
