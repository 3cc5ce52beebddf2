// A build setting with short worker time-outs for the transfer tests; linked
// ahead of zylcore, it takes the place of the library's own setting.

#include "transport/build_setting.h"

namespace zyl {

namespace {
constexpr AcceptedDevice kAccepted[] = {{"7d3a", "0b52", 0x7D3A0B52}};
constexpr DeviceKindRow kKinds[] = {{0x7D3A0B52, 1, 0}};
constexpr BuildSetting kSetting = {false, 300, 300, "R7310ColorMatch", kAccepted, 1, kKinds, 1};
}  // namespace

const BuildSetting &buildSetting()
{
    return kSetting;
}

}  // namespace zyl
