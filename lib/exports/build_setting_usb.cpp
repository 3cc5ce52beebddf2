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
#define ZYL_ACCEPTED_ROW(vid, pid, mainte) {ZYLUSB_ID_TEXT(vid), ZYLUSB_ID_TEXT(pid), ZYLUSB_ID_KIND(vid, pid)},
    ZYLUSB_PRINTERS(ZYL_ACCEPTED_ROW)
#undef ZYL_ACCEPTED_ROW
};

// Every printer's kind reads on pipe 1 and writes on pipe 0.
constexpr DeviceKindRow kKinds[] = {
#define ZYL_KIND_ROW(vid, pid, mainte) {ZYLUSB_ID_KIND(vid, pid), 1, 0},
    ZYLUSB_PRINTERS(ZYL_KIND_ROW)
#undef ZYL_KIND_ROW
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
