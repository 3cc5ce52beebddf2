// Accepted devices and device kinds of this build.

#include "frame/model_table.h"

#include <cstring>

namespace zyl {

namespace {
// Vendor id occupies path bytes 12 to 15 and product id bytes 21 to 24.
constexpr size_t kVendorOffset = 12;
constexpr size_t kProductOffset = 21;
constexpr size_t kIdLength = 4;
}  // namespace

const AcceptedDevice *ModelTable::acceptedDevice(const char *devicePath) const
{
    // A path shorter than 25 characters (21 + 4) is rejected before memcmp could read past its
    // end.
    if (devicePath == nullptr || std::strlen(devicePath) < kProductOffset + kIdLength) return nullptr;
    const BuildSetting &setting = buildSetting();
    // Linear scan in table order; the first row whose vendor and product ids both match is
    // returned.
    for (size_t i = 0; i < setting.acceptedCount; ++i) {
        const AcceptedDevice &row = setting.accepted[i];
        if (std::memcmp(devicePath + kVendorOffset, row.vendorId, kIdLength) == 0 &&
            std::memcmp(devicePath + kProductOffset, row.productId, kIdLength) == 0)
            return &row;
    }
    return nullptr;
}

const DeviceKindRow *ModelTable::deviceKind(uint32_t kind) const
{
    const BuildSetting &setting = buildSetting();
    // The first row with a matching kind wins; a kind missing from the build gives null.
    for (size_t i = 0; i < setting.deviceKindCount; ++i)
        if (setting.deviceKinds[i].kind == kind) return &setting.deviceKinds[i];
    return nullptr;
}

}  // namespace zyl
