#pragma once
// The build setting: everything that tells libR7310usb.so from
// libR7310Mainte.so apart inside the shared core. Exactly one definition is
// linked into each library (build_setting_usb.cpp or build_setting_mainte.cpp),
// so the core itself is compiled once. Test variants of a library are made
// from the same files with other time-outs (zyl_add_sdk_library).

#include <cstddef>
#include <cstdint>

namespace zyl {

// A device the listing accepts: vendor and product id as they appear in the
// device path (4 lower-case hex digits), and the device kind recorded for it.
struct AcceptedDevice {
    char vendorId[5];
    char productId[5];
    uint32_t recordedKind;
};

// A row of the device-kind table: which pipe indexes a kind uses.
struct DeviceKindRow {
    uint32_t kind;
    uint8_t readPipeIndex;
    uint8_t writePipeIndex;
};

struct BuildSetting {
    bool maintenance;              // libR7310Mainte.so
    uint32_t sendTimeoutMs;        // worker write time-out
    uint32_t receiveTimeoutMs;     // worker read time-out
    const char *colorLibraryName;  // platform::libraryFileName gives its file, in the library's own directory
    const AcceptedDevice *accepted;
    size_t acceptedCount;
    const DeviceKindRow *deviceKinds;  // searched in order
    size_t deviceKindCount;
};

const BuildSetting &buildSetting();

}  // namespace zyl
