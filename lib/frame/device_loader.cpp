// Binding of the device-access library.

#include "frame/device_loader.h"

#include "platform/platform.h"

namespace zyl {

namespace {

// The entry points in the binding's order; all must exist.
// clang-format off
#define ZYL_QORUSB_ENTRIES(X) \
    X(QorUsb_Open) \
    X(QorUsb_OpenEx) \
    X(QorUsb_Close) \
    X(QorUsb_GetDeviceHandle) \
    X(QorUsb_GetDeviceName) \
    X(QorUsb_GetPipeHandle) \
    X(QorUsb_ClosePipe) \
    X(QorUsb_AbortPipe) \
    X(QorUsb_ResetPipe) \
    X(QorUsb_CheckDeviceName) \
    X(QorUsb_CheckDevice) \
    X(QorUsb_ResetDevice) \
    X(QorUsb_GetDeviceIDString)
// clang-format on

struct EntryPoint {
    // The exported symbol's name, produced by stringizing the entry.
    const char *name;
    // Stores an address into the binding member of the same name, cast through decltype to that
    // member's own pointer type.
    void (*assign)(DeviceBinding &binding, void *address);
};

#define ZYL_ENTRY_ROW(n) {#n, [](DeviceBinding &b, void *p) { b.n = reinterpret_cast<decltype(b.n)>(p); }},
constexpr EntryPoint kEntryPoints[] = {ZYL_QORUSB_ENTRIES(ZYL_ENTRY_ROW)};
#undef ZYL_ENTRY_ROW
// The build fails when an entry is added or dropped and the count of 13 is not updated to match.
static_assert(sizeof kEntryPoints / sizeof kEntryPoints[0] == 13);

void clearEntryPoints(DeviceBinding &binding)
{
    // Sets each member to null through its assign.
    for (const auto &e : kEntryPoints) e.assign(binding, nullptr);
}

}  // namespace

int DeviceLoader::load(DeviceBinding &binding)
{
    // When the library is already bound, nothing is reloaded and the pointers stay as they are.
    if (binding.loaded == 1) return 1;
    // Cleared first, so a load that fails partway never leaves stale pointers behind.
    clearEntryPoints(binding);
    binding.module = platform::loadLibraryBesideSelf(kDeviceLibraryName);
    if (binding.module == nullptr) return 0;
    for (const auto &e : kEntryPoints) {
        void *address = platform::findSymbol(binding.module, e.name);
        // All or nothing: one missing symbol unloads the library and clears the pointers already
        // assigned.
        if (address == nullptr) {
            clearEntryPoints(binding);
            platform::unloadLibrary(binding.module);
            binding.module = nullptr;
            return 0;
        }
        e.assign(binding, address);
    }
    // Set only once all 13 entries have resolved; unload checks this flag.
    binding.loaded = 1;
    return 1;
}

void DeviceLoader::unload(DeviceBinding &binding)
{
    // A binding that was never loaded, or whose load failed, is left as it is.
    if (binding.loaded != 1) return;
    clearEntryPoints(binding);
    platform::unloadLibrary(binding.module);
    binding.module = nullptr;
    binding.loaded = 0;
}

}  // namespace zyl
