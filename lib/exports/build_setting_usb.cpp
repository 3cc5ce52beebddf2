// Build setting of libR7310usb.so.

#include "transport/build_setting.h"

#include <zylusb_devices.h>

#ifndef ZYL_SEND_TIMEOUT_MS
#define ZYL_SEND_TIMEOUT_MS 60000
#endif
#ifndef ZYL_RECEIVE_TIMEOUT_MS
#define ZYL_RECEIVE_TIMEOUT_MS 60000
#endif

namespace zyl {

namespace {

// Every printer of the kit's device list, recorded as its own kind.
constexpr AcceptedDevice kAccepted[] = {
#define ZYL_ACCEPTED_ROW(vid, pid, mainte) \
    {ZYLUSB_ID_TEXT(vid), ZYLUSB_ID_TEXT(pid), (ZYLUSB_ID_VALUE(vid) << 16) | ZYLUSB_ID_VALUE(pid)},
    ZYLUSB_PRINTERS(ZYL_ACCEPTED_ROW)
#undef ZYL_ACCEPTED_ROW
};

constexpr DeviceKindRow kKinds[] = {
    {0x7D3A0B57, 1, 0},
    {0x7D3A0B52, 1, 0},
    {0x4C810E23, 1, 0},
};

constexpr BuildSetting kSetting = {
    false,
    ZYL_SEND_TIMEOUT_MS,
    ZYL_RECEIVE_TIMEOUT_MS,
    "R7310ColorMatch",
    kAccepted,
    sizeof kAccepted / sizeof kAccepted[0],
    kKinds,
    sizeof kKinds / sizeof kKinds[0],
};

}  // namespace

const BuildSetting &buildSetting()
{
    return kSetting;
}

}  // namespace zyl
