// Loading the outside libraries from the directory of the SDK library itself.

#include "platform/platform.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>

namespace zyl::platform {

// Finds the directory of the binary holding this code and loads libraries from it: dladdr on this
// function's own address gives that file, realpath resolves links, and the text before the last
// '/' is kept ("." when unknown). loadLibraryBesideSelf joins that directory with libraryFileName
// and opens the result.
std::string ownDirectory()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&ownDirectory), &info) == 0 || info.dli_fname == nullptr) return ".";
    std::string path = info.dli_fname;
    if (char *real = ::realpath(info.dli_fname, nullptr)) {
        path = real;
        std::free(real);
    }
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

std::string libraryFileName(const char *name)
{
    return std::string("lib") + (name != nullptr ? name : "") + ".so";
}

void *loadLibraryBesideSelf(const char *name)
{
    // A null or empty name is refused rather than opening "lib.so".
    if (name == nullptr || *name == '\0') return nullptr;
    std::string path = ownDirectory() + "/" + libraryFileName(name);
    // RTLD_NOW resolves every symbol here, so a missing one fails the load; RTLD_LOCAL keeps the
    // library's symbols from later loads.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *findSymbol(void *module, const char *name)
{
    // A null module yields null without calling dlsym.
    if (module == nullptr) return nullptr;
    return ::dlsym(module, name);
}

void unloadLibrary(void *module)
{
    if (module != nullptr) ::dlclose(module);
}

}  // namespace zyl::platform
