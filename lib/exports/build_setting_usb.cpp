// Build setting of libR7310usb.so.

#include "transport/build_setting.h"

#ifndef ZYL_SEND_TIMEOUT_MS
#define ZYL_SEND_TIMEOUT_MS 60000
#endif
#ifndef ZYL_RECEIVE_TIMEOUT_MS
#define ZYL_RECEIVE_TIMEOUT_MS 60000
#endif

namespace zyl {

namespace {

constexpr AcceptedDevice kAccepted[] = {
    {"7d3a", "0b52", 0x7D3A0B52},
    {"7d3a", "0b57", 0x7D3A0B57},
    {"4c81", "0e23", 0x4C810E23},
};

constexpr DeviceKindRow kKinds[] = {
    {0x7D3A0B57, 1, 0},
    {0x7D3A0B52, 1, 0},
    {0x4C810E23, 1, 0},
};

constexpr BuildSetting kSetting = {
    false, ZYL_SEND_TIMEOUT_MS, ZYL_RECEIVE_TIMEOUT_MS, "libR7310ColorMatch.so",
    kAccepted, sizeof kAccepted / sizeof kAccepted[0], kKinds, sizeof kKinds / sizeof kKinds[0],
};

}  // namespace

const BuildSetting &buildSetting() { return kSetting; }

}  // namespace zyl
