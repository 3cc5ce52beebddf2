/*
 * Keeps one UsbPrinter and its PrinterSession for each accepted USB device, keyed by the
 * libusb_device pointer. Changes arrive in one of two ways. Where libusb hot-plug works, its
 * callbacks only queue referenced devices under a mutex. Otherwise an inotify watch on
 * /dev/bus/usb triggers a full rescan. start() must succeed before run(). run() then handles
 * libusb events with a 200 ms timeout and, on the same thread, drains the queue, drops printers
 * whose session found the device gone, and rescans when the device nodes change.
 */
#include "usb_monitor.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "device_name.h"
#include "log.h"

namespace zylbroker {

namespace {
constexpr const char *kUsbDevDir = "/dev/bus/usb";
}

UsbMonitor::UsbMonitor(MonitorConfig config) : m_config(std::move(config)) {}

// The destructor releases each printer through leave, so each session stops and each detached
// kernel driver is given back before libusb shuts down.
UsbMonitor::~UsbMonitor()
{
    while (!m_printers.empty()) leave(m_printers.begin()->first, "broker stopping");
    if (m_hotplugRegistered) libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
    takeEvents();  // drops references of events nobody will serve
    if (m_inotify >= 0) ::close(m_inotify);
    // libusb_exit runs last, after every printer and queued device reference has been released.
    if (m_context) libusb_exit(m_context);
}

bool UsbMonitor::start(std::string *error)
{
    int rc = libusb_init(&m_context);
    if (rc != 0) {
        m_context = nullptr;
        *error = std::string("libusb: ") + libusb_strerror(rc);
        return false;
    }
    // LIBUSB_HOTPLUG_ENUMERATE also reports devices already attached as arrivals, so printers
    // plugged in before start are served the same way.
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        rc = libusb_hotplug_register_callback(
            m_context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, LIBUSB_HOTPLUG_ENUMERATE,
            LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &UsbMonitor::hotplug, this,
            &m_hotplugHandle);
        m_hotplugRegistered = rc == 0;
    }
    // In the fallback, the immediate rescan picks up printers already attached, and the inotify
    // watch catches later changes.
    if (!m_hotplugRegistered) {
        logLine(LogLevel::Info, "", "no USB hot-plug events here; rescanning when %s changes", kUsbDevDir);
        watchDevNodes();
        rescan();
    }
    return true;
}

int LIBUSB_CALL UsbMonitor::hotplug(libusb_context *, libusb_device *device, libusb_hotplug_event event, void *self)
{
    // Runs inside whichever thread handles libusb events: only queue here.
    libusb_device_descriptor d{};
    // Only arrivals are filtered by vendor and product. Every departure is queued, and takeEvents
    // ignores departures of devices not in m_printers.
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED &&
        (libusb_get_device_descriptor(device, &d) != 0 || !acceptedPrinter(d.idVendor, d.idProduct)))
        return 0;
    auto *monitor = static_cast<UsbMonitor *>(self);
    std::lock_guard<std::mutex> lock(monitor->m_eventMutex);
    // The extra reference keeps the device pointer valid until takeEvents has handled the event
    // and drops it.
    monitor->m_events.push_back({event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, libusb_ref_device(device)});
    return 0;
}

void UsbMonitor::takeEvents()
{
    std::vector<Event> events;
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        // Swapping under the lock keeps the critical section short. arrive and leave then run
        // without the mutex, so opening a printer never blocks the callback.
        events.swap(m_events);
    }
    for (const Event &e : events) {
        if (e.arrived)
            arrive(e.device);
        else if (m_printers.count(e.device))
            leave(e.device, "unplugged");
        libusb_unref_device(e.device);
    }
}

void UsbMonitor::arrive(libusb_device *device)
{
    // A second arrival for a device already served is ignored.
    if (m_printers.count(device)) return;
    auto usb = std::make_unique<UsbPrinter>(m_context, device);
    char where[32];
    std::snprintf(where, sizeof where, "bus %u address %u", unsigned(usb->bus()), unsigned(usb->address()));
    std::string error;
    if (!usb->open(&error)) {
        logLine(LogLevel::Error, "", "printer on %s: %s", where, error.c_str());
        return;
    }
    const std::string serial = socketSerial(usb->usbSerial(), usb->bus(), usb->address());
    usb->setLogSerial(serial);
    const std::string name = socketName(usb->vendor(), usb->product(), serial);
    // A clash with a session whose device has vanished is allowed, because reapVanished removes
    // that entry. A clash with a live session leaves the new device unclaimed.
    for (const auto &[dev, served] : m_printers)
        if (served.name == name && !served.session->vanished()) {
            logLine(LogLevel::Error, serial, "another printer already serves %s; %s left alone", name.c_str(), where);
            return;  // usb closes and gives its driver back
        }
    logLine(LogLevel::Info, serial, "claimed %04x:%04x on %s (serial string \"%s\")", unsigned(usb->vendor()),
            unsigned(usb->product()), where, usb->usbSerial().c_str());
    SessionConfig sc;
    sc.directory = m_config.directory;
    sc.socketName = name;
    sc.serial = serial;
    sc.transferTimeoutMs = m_config.transferTimeoutMs;
    // The session is given *usb. Moving the unique_ptr into m_printers keeps that object at the
    // same address.
    auto session = std::make_unique<PrinterSession>(*usb, sc);
    // On failure, usb goes out of scope here, which closes the printer and gives a detached driver
    // back.
    if (!session->start(&error)) {
        logLine(LogLevel::Error, serial, "%s", error.c_str());
        return;
    }
    m_printers[device] = Served{std::move(usb), std::move(session), name, serial};
}

void UsbMonitor::leave(libusb_device *device, const char *why)
{
    auto it = m_printers.find(device);
    if (it == m_printers.end()) return;
    logLine(LogLevel::Info, it->second.serial, "released (%s)", why);
    it->second.session->stop();  // socket first: nobody connects any more
    // close releases the interface and reattaches the driver before the entry and its objects are
    // destroyed.
    it->second.usb->close();
    m_printers.erase(it);
}

void UsbMonitor::reapVanished()
{
    // Devices are collected first because leave erases from m_printers while this loop would still
    // be walking it.
    std::vector<libusb_device *> gone;
    for (const auto &[dev, served] : m_printers)
        if (served.session->vanished()) gone.push_back(dev);
    for (libusb_device *dev : gone) leave(dev, "no device");
}

void UsbMonitor::rescan()
{
    libusb_device **list = nullptr;
    // A negative count is a libusb error; the rescan is skipped until the next change.
    ssize_t n = libusb_get_device_list(m_context, &list);
    if (n < 0) return;
    // Devices are told apart by bus and address: a re-plugged printer gets a
    // new address.
    std::set<std::pair<int, int>> present;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device *d = list[i];
        present.insert({libusb_get_bus_number(d), libusb_get_device_address(d)});
    }
    std::vector<libusb_device *> gone;
    for (const auto &[dev, served] : m_printers)
        if (!present.count({served.usb->bus(), served.usb->address()})) gone.push_back(dev);
    // Stale entries are removed before the arrival pass, so the known test below only matches
    // printers that are still present.
    for (libusb_device *dev : gone) leave(dev, "unplugged");
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device *d = list[i];
        bool known = false;
        for (const auto &[dev, served] : m_printers)
            if (served.usb->bus() == libusb_get_bus_number(d) && served.usb->address() == libusb_get_device_address(d))
                known = true;
        libusb_device_descriptor desc{};
        if (!known && libusb_get_device_descriptor(d, &desc) == 0 && acceptedPrinter(desc.idVendor, desc.idProduct))
            arrive(d);
    }
    // The second argument 1 drops the list's reference on every device; a UsbPrinter built in
    // arrive holds its own.
    libusb_free_device_list(list, 1);
}

bool UsbMonitor::watchDevNodes()
{
    // The inotify descriptor is created once and reused; later calls only add watches. It is
    // non-blocking so devNodesChanged can drain it.
    if (m_inotify < 0) m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) return false;
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;
    ::inotify_add_watch(m_inotify, kUsbDevDir, mask);
    // One directory per bus; buses that appear later are picked up when
    // their directory is created.
    if (DIR *dir = ::opendir(kUsbDevDir)) {
        while (dirent *e = ::readdir(dir)) {
            // Skips "." and ".." along with any other dot entry.
            if (e->d_name[0] == '.') continue;
            ::inotify_add_watch(m_inotify, (std::string(kUsbDevDir) + "/" + e->d_name).c_str(), mask);
        }
        ::closedir(dir);
    }
    return true;
}

bool UsbMonitor::devNodesChanged()
{
    if (m_inotify < 0) return false;
    alignas(inotify_event) char buffer[4096];
    // Events are not parsed; any readable event counts as a change. The loop drains the queue
    // until the non-blocking read stops returning data.
    bool changed = false;
    while (::read(m_inotify, buffer, sizeof buffer) > 0) changed = true;
    // Adding the watches again covers bus directories created since the last call.
    if (changed) watchDevNodes();
    return changed;
}

void UsbMonitor::run(const std::atomic<bool> &stop)
{
    while (!stop) {
        // The 200 ms timeout bounds how long a set stop flag can go unnoticed.
        timeval tv{0, 200 * 1000};
        // Hot-plug callbacks run inside this call, so the events they queue are taken right after
        // on the same thread.
        libusb_handle_events_timeout_completed(m_context, &tv, nullptr);
        takeEvents();
        reapVanished();
        if (devNodesChanged()) rescan();
    }
}

}  // namespace zylbroker
