/*
 * Checks a device file name position by position against a fixed layout, with the vendor id at 0,
 * the product id at 5 and an 8-character serial at 10. Only when every check passes does it decode
 * both ids from hex and copy the serial; a rejected name leaves the entry untouched.
 */
#include "device_file_name.h"

#include <cstdlib>

namespace qorusb {
namespace {

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool isSerialChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

uint16_t hex16(const std::string &s, size_t at)
{
    // strtoul sees exactly four characters already checked as lower-case hex, so "0b52" yields
    // 0x0b52.
    return static_cast<uint16_t>(std::strtoul(s.substr(at, 4).c_str(), nullptr, 16));
}

// The layout of a device file name, position by position.
constexpr size_t kVidAt = 0, kPidAt = 5, kSerialAt = 10, kSerialLength = 8;

}  // namespace

bool parseDeviceFileName(const std::string &name, const std::string &suffix, DeviceEntry &device)
{
    // The length must match exactly: with a 4-character suffix, the name must be 22 characters
    // long and end with that suffix.
    if (name.size() != kSerialAt + kSerialLength + suffix.size() ||
        name.compare(kSerialAt + kSerialLength, std::string::npos, suffix) != 0)
        return false;
    if (name[kPidAt - 1] != '-' || name[kSerialAt - 1] != '-') return false;
    for (size_t i = 0; i < 4; ++i)
        if (!isLowerHex(name[kVidAt + i]) || !isLowerHex(name[kPidAt + i])) return false;
    for (size_t i = 0; i < kSerialLength; ++i)
        if (!isSerialChar(name[kSerialAt + i])) return false;
    device.vendorId = hex16(name, kVidAt);
    device.productId = hex16(name, kPidAt);
    device.serial = name.substr(kSerialAt, kSerialLength);
    return true;
}

}  // namespace qorusb
