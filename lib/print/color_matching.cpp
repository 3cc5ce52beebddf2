// Loading and unloading of the colour library.

#include "print/color_matching.h"

#include "transport/build_setting.h"
#include "platform/platform.h"

namespace zyl {

namespace {

// Looked up in this order; all must exist.
// clang-format off
#define ZYL_QORCM_ENTRIES(X) \
    X(QorCMCreatLUT) \
    X(QorCMMatchPixelMap) \
    X(QorCMMatchPlaneMap) \
    X(QorCMConvertColorWorldToIPB) \
    X(QorCMOpenProfile) \
    X(QorCMCloseProfile) \
    X(QorCMCreateColorWorld) \
    X(QorCMDisposeColorWorld) \
    X(QorCMGetNumsOfInPixComp) \
    X(QorCMGetNumsOfOutPixComp) \
    X(QorCMGetPartialProfileElement) \
    X(QorCMGetProfileHeader)
// clang-format on

struct EntryPoint {
    // The exported symbol name that findSymbol looks up.
    const char *name;
    // Stores an untyped address into the matching typed member of the binding.
    void (*assign)(ColorBinding &binding, void *address);
};

// Each row pairs the stringized member name with a lambda that casts the address to that member's
// own type through decltype. The symbol names therefore always match the ColorBinding members.
#define ZYL_ENTRY_ROW(n) {#n, [](ColorBinding &b, void *p) { b.n = reinterpret_cast<decltype(b.n)>(p); }},
constexpr EntryPoint kEntryPoints[] = {ZYL_QORCM_ENTRIES(ZYL_ENTRY_ROW)};
#undef ZYL_ENTRY_ROW
// Checks that the list macro still yields twelve rows.
static_assert(sizeof kEntryPoints / sizeof kEntryPoints[0] == 12);

}  // namespace

ColorMatching::ColorMatching(FileAccess &files) : m_files(files) {}

std::mutex &ColorMatching::colorLock()
{
    // Allocated and never deleted, so the lock still exists during static destruction at process
    // exit.
    static std::mutex *lock = new std::mutex;
    return *lock;
}

void ColorMatching::clear(ColorBinding &binding)
{
    binding.intent = 0;
    binding.module = nullptr;
    binding.loaded = 0;
    // Passing nullptr through every assign resets all twelve function pointers.
    for (const auto &e : kEntryPoints) e.assign(binding, nullptr);
    binding.colorWorld = 0;
    binding.inputProfile[0] = '\0';
    binding.outputProfile[0] = '\0';
}

int ColorMatching::load(ColorBinding &binding)
{
    if (binding.loaded == 1) return 1;
    // Empties any stale or partial binding before loading.
    clear(binding);
    binding.module = platform::loadLibraryBesideSelf(buildSetting().colorLibraryName);
    if (binding.module == nullptr) return 0;
    for (const auto &e : kEntryPoints) {
        void *address = platform::findSymbol(binding.module, e.name);
        // A single missing symbol unloads the module and empties the binding again. A binding is
        // therefore either fully resolved with loaded 1, or empty.
        if (address == nullptr) {
            platform::unloadLibrary(binding.module);
            clear(binding);
            return 0;
        }
        e.assign(binding, address);
    }
    binding.loaded = 1;
    return 1;
}

void ColorMatching::disposeColorWorld(ColorBinding &binding)
{
    if (binding.loaded != 1) return;
    std::lock_guard<std::mutex> lock(colorLock());
    if (binding.colorWorld != 0) binding.QorCMDisposeColorWorld(binding.colorWorld);
    binding.colorWorld = 0;
}

void ColorMatching::unload(ColorBinding &binding)
{
    if (binding.loaded != 1) return;
    disposeColorWorld(binding);
    // The module is saved before clear resets it. The world is disposed of before the unload
    // because its dispose function lives in that library.
    void *module = binding.module;
    clear(binding);
    platform::unloadLibrary(module);
}

}  // namespace zyl
