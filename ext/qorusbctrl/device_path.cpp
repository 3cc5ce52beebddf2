#include "device_path.h"

#include <cstdio>

namespace qorusb {
namespace {

// Interface class GUID of USB printers.
constexpr const char kPrinterInterfaceGuid[] = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

}  // namespace

std::string devicePath(const DeviceEntry& device) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", unsigned{device.vendorId}, unsigned{device.productId});
  return std::string("\\\\?\\usb#") + ids + "#" + device.serial + "#" + kPrinterInterfaceGuid;
}

std::string deviceIdString(const DeviceEntry& device) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", unsigned{device.vendorId}, unsigned{device.productId});
  return std::string("USB\\") + ids + "\\" + device.serial + " at " + device.location;
}

}  // namespace qorusb
