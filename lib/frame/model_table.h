#pragma once
// ModelTable: the models this build drives. It answers which devices the
// listing accepts (by the vendor and product id in the device path) and
// which pipe indexes a device kind uses. The rows come from the build setting.

#include <cstdint>

#include "transport/build_setting.h"

namespace zyl {

class ModelTable {
public:
    // The accepted row for a device path (vendor id at offset 12, product id
    // at offset 21, compared byte for byte), or null.
    const AcceptedDevice *acceptedDevice(const char *devicePath) const;
    // The device-kind row of a kind, or null when the build does not know it.
    const DeviceKindRow *deviceKind(uint32_t kind) const;
};

}  // namespace zyl
