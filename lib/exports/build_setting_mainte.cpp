// Build setting of libR7310Mainte.so.

#include "transport/build_setting.h"

#ifndef ZYL_SEND_TIMEOUT_MS
#define ZYL_SEND_TIMEOUT_MS 10000
#endif
#ifndef ZYL_RECEIVE_TIMEOUT_MS
#define ZYL_RECEIVE_TIMEOUT_MS 30000
#endif

namespace zyl {

namespace {

// Both accepted models are recorded as the 0b57 kind.
constexpr AcceptedDevice kAccepted[] = {
    {"7d3a", "0b52", 0x7D3A0B57},
    {"7d3a", "0b57", 0x7D3A0B57},
};

constexpr DeviceKindRow kKinds[] = {
    {0x7D3A0B57, 1, 0},
};

constexpr BuildSetting kSetting = {
    true, ZYL_SEND_TIMEOUT_MS, ZYL_RECEIVE_TIMEOUT_MS, "libQorColorMatch.so",
    kAccepted, sizeof kAccepted / sizeof kAccepted[0], kKinds, sizeof kKinds / sizeof kKinds[0],
};

}  // namespace

const BuildSetting &buildSetting() { return kSetting; }

}  // namespace zyl
