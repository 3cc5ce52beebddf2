#pragma once
// The "zyl" device scheme: every printer the SDK lists, named by its label,
// as zyl://r7310/<label, percent-encoded>. Opening the device only checks
// that the printer is attached; pages go to it through the SDK
// (page_printer), not through PAPPL's byte stream.

#include <optional>
#include <string>

namespace zylapp {

void registerDeviceScheme();
std::string deviceUriForLabel(const std::string &label);
std::optional<std::string> labelFromDeviceUri(const char *uri);
std::string deviceIdForLabel(const std::string &label);
// A printer name for a label: lower case letters, digits and '-'.
std::string printerNameForLabel(const std::string &label);

struct DeviceData {
    std::string label;
};

}  // namespace zylapp
