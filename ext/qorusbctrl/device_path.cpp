/*
 * Builds the text names of a device entry from its ids, serial, directory tag and location using
 * fixed-size snprintf buffers; directoryTag hashes a path into the tag that devicePath appends to
 * the serial.
 */
#include "device_path.h"

#include <cstdint>
#include <cstdio>

namespace qorusb {
namespace {

// Interface class GUID of USB printers.
constexpr const char kPrinterInterfaceGuid[] = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

}  // namespace

std::string devicePath(const DeviceEntry &device)
{
    char ids[32];
    // "vid_%04x&pid_%04x" fills 17 characters plus the null, well within 32.
    std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", unsigned{device.vendorId}, unsigned{device.productId});
    return std::string("\\\\?\\usb#") + ids + "#" + device.serial + device.directoryTag + "#" + kPrinterInterfaceGuid;
}

std::string directoryTag(const std::string &absolutePath)
{
    // The 32-bit FNV offset basis and prime, applied byte by byte, so any change in the path's
    // spelling changes the tag.
    uint32_t hash = 2166136261u;
    for (unsigned char c : absolutePath) {
        hash ^= c;
        hash *= 16777619u;
    }
    char text[9];
    // Nine bytes hold the 8 hex digits and the null.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return text;
}

std::string deviceIdString(const DeviceEntry &device)
{
    char ids[32];
    std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", unsigned{device.vendorId}, unsigned{device.productId});
    return std::string("USB\\") + ids + "\\" + device.serial + " at " + device.location;
}

}  // namespace qorusb
