// Build setting of libR7310Mainte.so.

#include "transport/build_setting.h"

#include <array>

#include <zylusb_devices.h>

#ifndef ZYL_SEND_TIMEOUT_MS
// Defaults in milliseconds, replaced by a -D of the same name at build time.
#define ZYL_SEND_TIMEOUT_MS 10000
#endif
#ifndef ZYL_RECEIVE_TIMEOUT_MS
#define ZYL_RECEIVE_TIMEOUT_MS 30000
#endif

namespace zyl {

namespace {

// Expands to ZYLUSB_ID_KIND(7d3a, 0b57), that is 0x7d3a0b57.
constexpr uint32_t kRecordedKind = ZYLUSB_MAINTE_KIND(ZYLUSB_ID_KIND);

// The printers of the kit's device list marked for maintenance, all
// recorded as the kind of ZYLUSB_MAINTE_KIND.
struct ListedDevice {
    AcceptedDevice device;
    bool maintenance;
};
// One row per ZYLUSB_PRINTERS row; each row gets kRecordedKind, not a kind built from its own ids.
constexpr ListedDevice kListed[] = {
#define ZYL_LISTED_ROW(vid, pid, mainte) {{ZYLUSB_ID_TEXT(vid), ZYLUSB_ID_TEXT(pid), kRecordedKind}, (mainte) != 0},
    ZYLUSB_PRINTERS(ZYL_LISTED_ROW)
#undef ZYL_LISTED_ROW
};

constexpr size_t maintenanceCount()
{
    size_t n = 0;
    for (const ListedDevice &row : kListed) n += row.maintenance ? 1 : 0;
    return n;
}

// Copies the flagged rows in list order; the current list flags two rows, so out holds exactly two
// entries.
constexpr std::array<AcceptedDevice, maintenanceCount()> maintenanceDevices()
{
    std::array<AcceptedDevice, maintenanceCount()> out{};
    size_t n = 0;
    for (const ListedDevice &row : kListed)
        if (row.maintenance) out[n++] = row.device;
    return out;
}

// Static storage, so the data() pointer kept in kSetting stays valid for the life of the library.
constexpr std::array<AcceptedDevice, maintenanceCount()> kAccepted = maintenanceDevices();

constexpr DeviceKindRow kKinds[] = {
    {kRecordedKind, 1, 0},
};

constexpr BuildSetting kSetting = {
    true,
    ZYL_SEND_TIMEOUT_MS,
    ZYL_RECEIVE_TIMEOUT_MS,
    "QorColorMatch",
    kAccepted.data(),
    kAccepted.size(),
    kKinds,
    sizeof kKinds / sizeof kKinds[0],
};

}  // namespace

const BuildSetting &buildSetting()
{
    return kSetting;
}

}  // namespace zyl
