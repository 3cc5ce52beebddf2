/*
 * Registers the "zyl" device scheme with PAPPL and converts between SDK printer labels, device
 * URIs, device IDs and printer names. PAPPL calls listDevices for discovery and openDevice to bind
 * one label to a device. The label sits in a heap DeviceData that deviceStatus and deviceId read
 * back and closeDevice deletes. Reads return no data and writes are refused, since pages reach the
 * printer another way. deviceUriForLabel and labelFromDeviceUri turn a label into a URI and back.
 */
#include "device_scheme.h"

#include <cctype>

#include <pappl/pappl.h>

#include "sdk_printer.h"
#include "status_map.h"

namespace zylapp {

namespace {

constexpr const char *kScheme = "zyl";
constexpr const char *kHost = "r7310";

bool listDevices(pappl_device_cb_t cb, void *data, pappl_deverror_cb_t, void *)
{
    // Stops at the first label whose callback returns true and passes that true on; otherwise
    // every listed label is offered.
    for (const std::string &label : Sdk::labels()) {
        const std::string uri = deviceUriForLabel(label);
        const std::string id = deviceIdForLabel(label);
        if (cb(label.c_str(), uri.c_str(), id.c_str(), data)) return true;
    }
    return false;
}

bool openDevice(pappl_device_t *device, const char *uri, const char *)
{
    const std::optional<std::string> label = labelFromDeviceUri(uri);
    if (!label) {
        papplDeviceError(device, "Bad device URI \"%s\".", uri);
        return false;
    }
    bool attached = false;
    // The label must match one the SDK lists at this moment, so a printer that was unplugged after
    // discovery fails to open.
    for (const std::string &l : Sdk::labels()) attached = attached || l == *label;
    if (!attached) {
        papplDeviceError(device, "The printer \"%s\" is not attached.", label->c_str());
        return false;
    }
    // The DeviceData belongs to the device from here until closeDevice deletes it.
    papplDeviceSetData(device, new DeviceData{*label});
    return true;
}

void closeDevice(pappl_device_t *device)
{
    delete static_cast<DeviceData *>(papplDeviceGetData(device));
}

ssize_t readDevice(pappl_device_t *, void *, size_t)
{
    return 0;
}

// Pages never travel as a byte stream; anything written here is refused.
ssize_t writeDevice(pappl_device_t *device, const void *, size_t)
{
    papplDeviceError(device, "This printer takes pages through the printer library only.");
    return -1;
}

pappl_preason_t deviceStatus(pappl_device_t *device)
{
    const DeviceData *d = static_cast<const DeviceData *>(papplDeviceGetData(device));
    if (!d) return PAPPL_PREASON_NONE;
    const PrinterReport r = Sdk::report(d->label, std::chrono::milliseconds(200));
    // A busy printer gives no reasons rather than stale ones; a printer missing from the list
    // reads as offline.
    if (r.busy) return PAPPL_PREASON_NONE;
    if (!r.listed) return PAPPL_PREASON_OFFLINE;
    return reasonsForStatus(r.statusCode);
}

char *deviceId(pappl_device_t *device, char *buffer, size_t size)
{
    const DeviceData *d = static_cast<const DeviceData *>(papplDeviceGetData(device));
    if (!d || size == 0) return nullptr;
    papplCopyString(buffer, deviceIdForLabel(d->label).c_str(), size);
    return buffer;
}

}  // namespace

void registerDeviceScheme()
{
    papplDeviceAddScheme(kScheme, PAPPL_DEVTYPE_USB, listDevices, openDevice, closeDevice, readDevice, writeDevice,
                         deviceStatus, deviceId);
}

std::string deviceUriForLabel(const std::string &label)
{
    char uri[1024];
    const std::string resource = "/" + label;
    // A URI that cannot be assembled gives an empty string, not a partial one.
    if (httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, kScheme, nullptr, kHost, 0, resource.c_str()) <
        HTTP_URI_STATUS_OK)
        return {};
    return uri;
}

std::optional<std::string> labelFromDeviceUri(const char *uri)
{
    if (!uri) return std::nullopt;
    char scheme[32], userpass[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                        &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return std::nullopt;
    // The host is not checked; a bare "/" resource carries no label and is refused.
    if (std::string(scheme) != kScheme || resource[0] != '/' || resource[1] == '\0') return std::nullopt;
    return std::string(resource + 1);
}

std::string deviceIdForLabel(const std::string &label)
{
    return "MFG:ZYL;MDL:ZYL-R7310;CMD:PWGRaster,URF,JPEG,PNG;CLS:PRINTER;DES:" + label + ";";
}

std::string printerNameForLabel(const std::string &label)
{
    std::string name;
    // Each run of other characters becomes one '-', and leading ones are dropped: "Studio A_2"
    // becomes "studio-a-2". A label with no letters or digits falls back to "zyl-r7310".
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? "zyl-r7310" : name;
}

}  // namespace zylapp
