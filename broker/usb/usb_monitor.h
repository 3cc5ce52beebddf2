#pragma once
// Watches the USB bus for printers of the kit and serves each one through a
// PrinterSession: libusb hot-plug callbacks where the platform has them,
// otherwise a rescan whenever /dev/bus/usb changes (inotify). A printer that
// goes away (hot-plug event, or a transfer that finds no device) loses its
// socket; plugged in again it gets a new one. Runs on the calling thread.

#include <libusb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "printer_session.h"
#include "usb_printer.h"

namespace zylbroker {

struct MonitorConfig {
    std::string directory;
    int transferTimeoutMs = 5000;
};

class UsbMonitor {
public:
    explicit UsbMonitor(MonitorConfig config);
    ~UsbMonitor();  // stops every session, releases every printer
    UsbMonitor(const UsbMonitor &) = delete;
    UsbMonitor &operator=(const UsbMonitor &) = delete;

    // Initialises libusb and the device watch; false and a reason on failure.
    bool start(std::string *error);
    // Serves printers until `stop` is set; checks it at least every 200 ms.
    void run(const std::atomic<bool> &stop);

private:
    struct Served {
        std::unique_ptr<UsbPrinter> usb;
        std::unique_ptr<PrinterSession> session;
        std::string name;
        std::string serial;
    };
    struct Event {
        bool arrived;
        libusb_device *device;  // referenced
    };

    static int LIBUSB_CALL hotplug(libusb_context *, libusb_device *device, libusb_hotplug_event event, void *self);
    void takeEvents();
    void arrive(libusb_device *device);
    void leave(libusb_device *device, const char *why);
    void rescan();
    void reapVanished();
    bool watchDevNodes();
    bool devNodesChanged();

    MonitorConfig m_config;
    libusb_context *m_context = nullptr;
    bool m_hotplugRegistered = false;
    libusb_hotplug_callback_handle m_hotplugHandle{};
    int m_inotify = -1;
    std::map<libusb_device *, Served> m_printers;
    std::mutex m_eventMutex;
    std::vector<Event> m_events;
};

}  // namespace zylbroker
