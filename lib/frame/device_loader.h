#pragma once
// DeviceLoader: binds the device-access library (libQorUsbCtrl.so,
// QorUsbCtrl.dll) into an object's device binding, loading it from the SDK
// library's own directory and resolving its 13 entry points by name. It keeps no state of its own.

#include "transport/link_state.h"

namespace zyl {

inline constexpr const char *kDeviceLibraryName = "QorUsbCtrl";  // libQorUsbCtrl.so, QorUsbCtrl.dll

class DeviceLoader {
public:
    // 1 when bound (at once when already bound); 0 when the library or one of
    // its entry points is missing, the binding then left empty.
    int load(DeviceBinding &binding);
    // Unbinds when bound.
    void unload(DeviceBinding &binding);
};

}  // namespace zyl
