/*
 * Emulates a USB printer's usbfs side for tests: umockdev routes each ioctl on the device node to
 * handleIoctl, which answers claim, halt, driver and capability requests itself and passes URBs to
 * submit. OUT URBs are gathered into one transfer until a short or zero-length packet ends it; the
 * transfer then goes to the printer model, whose answers queue with due times until serveIn pairs
 * them with waiting IN URBs. Each finished URB lands in m_reapable and drains the FIFO node so the
 * client's poll wakes, and reap hands URBs back oldest first. A ticker thread advances the model
 * every 5 ms and serves due answers, and all shared state sits under m_mutex.
 */
#include "emulated_usb_printer.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control.h"
#include "page_output.h"
#include "printer.h"
#include "virtual_printer.h"

namespace usbtest {

namespace {

// These match the endpoint descriptors; bit 7 marks IN, which submit tests with endpoint & 0x80.
constexpr uint8_t kOutEndpoint = 0x01, kInEndpoint = 0x82;

// Steady-clock milliseconds: the one time base for the model, answer due times and trace stamps.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Upper-case hex, two digits per byte with the high nibble first, e.g. {0x12, 0xAB} gives "12AB";
// plug uses it for the H: descriptors line.
std::string hex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// A USB string descriptor: length, type 3, UTF-16LE text.
std::vector<uint8_t> stringDescriptor(const std::string &text)
{
    // The length byte counts the two header bytes plus two per character, so "ZYL" gives 8; each
    // char becomes one UTF-16LE unit with a zero high byte.
    std::vector<uint8_t> d{uint8_t(2 + 2 * text.size()), 3};
    for (char c : text) {
        d.push_back(uint8_t(c));
        d.push_back(0);
    }
    return d;
}

// ZYL_USB_TRACE=1: every emulated usbfs call on stderr, for debugging a test.
__attribute__((format(printf, 1, 2))) void trace(const char *format, ...)
{
    // The environment is read once, on the first call, so setting the variable later has no
    // effect.
    static const bool on = std::getenv("ZYL_USB_TRACE") != nullptr;
    if (!on) return;
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts messages longer than 255 characters instead of writing past text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The stamp keeps only the last five digits of the millisecond clock, so it wraps every 100
    // seconds.
    std::fprintf(stderr, "[emu %05lld] %s\n", (long long)(nowMs() % 100000), text);
}

}  // namespace

// One submitted URB: the resolved copies of the client's usbdevfs_urb and of its data buffer,
// through which status, length and data are written for the client. The shared_ptrs in the queues
// keep it alive until it is reaped or the queues are cleared; the destructor drops both
// references.
struct EmulatedUsbPrinter::Urb {
    UMockdevIoctlData *urbData = nullptr;  // the client's struct usbdevfs_urb
    UMockdevIoctlData *buffer = nullptr;   // its data buffer
    // The URB's address in the client process; discard matches on it and trace prints it.
    unsigned long clientAddress = 0;
    ~Urb()
    {
        if (buffer) g_object_unref(buffer);
        if (urbData) g_object_unref(urbData);
    }
    // Views the resolved bytes as the kernel struct, so it needs urbData to be set.
    usbdevfs_urb &urb() { return *reinterpret_cast<usbdevfs_urb *>(urbData->data); }
};

// The model's serial falls back to usbSerial when modelSerial is empty. m_devnum starts at port ×
// 10 and plug increments it before use, so port 1 gives device numbers 11, then 12, and so on. The
// ticker starts last, after the model it ticks exists.
EmulatedUsbPrinter::EmulatedUsbPrinter(UMockdevTestbed *bed, std::string root, EmulatedPrinterOptions options)
    : m_bed(bed), m_root(std::move(root)), m_options(std::move(options))
{
    m_outDir = m_root + "/pages";
    std::filesystem::create_directories(m_outDir);
    zylemu::PrinterConfig config;
    config.serial = m_options.modelSerial.empty() ? m_options.usbSerial : m_options.modelSerial;
    m_devnum = m_options.port * 10;
    m_writer = std::make_unique<zylemu::PageWriter>(m_outDir);
    m_model = std::make_unique<zylemu::Printer>(config, zylemu::PrinterState::factory(config.serial), *m_writer);
    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&EmulatedUsbPrinter::onIoctl), this);
    m_ticker = std::thread(&EmulatedUsbPrinter::tickLoop, this);
}

// Unplugging first ends in-flight URBs with ENODEV and tells the model of the disconnect. The
// ticker is then stopped and joined before the ioctl handler is disconnected and freed. Finally
// the URB queues are emptied and the writer is flushed before the model and writer are released.
EmulatedUsbPrinter::~EmulatedUsbPrinter()
{
    if (plugged()) unplug();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // m_stop was set under the lock, so tickLoop sees it on its check right after waking.
    m_ticker.join();
    g_signal_handlers_disconnect_by_data(m_handler, this);
    g_object_unref(m_handler);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inUrbs.clear();
        m_silentUrbs.clear();
        m_reapable.clear();
    }
    if (m_fifo >= 0) ::close(m_fifo);
    m_writer->flush();
    // The model was built holding a reference to *m_writer, so it is destroyed before the writer.
    m_model.reset();
    m_writer.reset();
}

// Builds the device, configuration, interface and two bulk endpoint descriptors in wire order,
// with 16-bit fields low byte first; maxPacket 512 gives m0 = 0x00 and m1 = 0x02.
std::vector<uint8_t> EmulatedUsbPrinter::descriptors() const
{
    const uint8_t v0 = m_options.vendor & 0xFF, v1 = m_options.vendor >> 8;
    const uint8_t p0 = m_options.product & 0xFF, p1 = m_options.product >> 8;
    const uint8_t m0 = m_options.maxPacket & 0xFF, m1 = m_options.maxPacket >> 8;
    return {
        // device: USB 2.0, 64-byte control endpoint, strings 1-3, one configuration
        18,
        1,
        0x00,
        0x02,
        0,
        0,
        0,
        64,
        v0,
        v1,
        p0,
        p1,
        0x00,
        0x01,
        1,
        2,
        3,
        1,
        // configuration 1: one interface, self-powered
        9,
        2,
        32,
        0,
        1,
        1,
        0,
        0xC0,
        0,
        // interface 0: printer class, bidirectional, two endpoints
        9,
        4,
        0,
        0,
        2,
        7,
        1,
        2,
        0,
        // bulk OUT 0x01 and bulk IN 0x82
        7,
        5,
        kOutEndpoint,
        2,
        m0,
        m1,
        0,
        7,
        5,
        kInEndpoint,
        2,
        m0,
        m1,
        0,
    };
}

// Each plug takes a new device number, so a re-plugged printer appears at a new node such as
// /dev/bus/usb/001/012. It also clears halts and the claim, and resets the driver binding from the
// options.
void EmulatedUsbPrinter::plug()
{
    char node[64];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_devnum;
        std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", m_devnum);
        m_devnode = node;
        m_haltedIn = m_haltedOut = false;
        m_driverBound = m_options.kernelDriverBound;
        m_claimed = false;
    }
    // The FIFO and the ioctl handler must be in place before the add event:
    // the broker opens the node as soon as it hears of the device.
    gchar *rootDir = umockdev_testbed_get_root_dir(m_bed);
    const std::string path = std::string(rootDir) + node;
    g_free(rootDir);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
    if (m_fifo >= 0) ::close(m_fifo);
    // Read-write, non-blocking access lets the fixture both fill and drain the FIFO itself, with
    // no other reader and no blocking once it is full.
    m_fifo = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Starting full means a POLLOUT poll sleeps until the first URB finishes.
    fillFifo();
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_bed, node, m_handler, &error)) {
        std::string text = error ? error->message : "attach_ioctl failed";
        g_clear_error(&error);
        throw std::runtime_error(text);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The model sees a new connection on every plug; its id is kept for receive and
        // disconnect.
        m_connection = m_model->connect(nowMs());
        m_plugged = true;
    }
    std::ostringstream d;
    // No N: line: umockdev would put its own node in place of the FIFO.
    const std::string devpath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(m_options.port);
    d << "P: " << devpath << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
      << "E: DEVNAME=" << node << "\n"
      << "E: BUSNUM=001\nE: DEVNUM=" << (node + std::strlen(node) - 3) << "\n";
    char ids[64];
    // PRODUCT uses unpadded hex and the attributes four-digit hex; vendor 0x7d3a reads 7d3a in
    // both.
    std::snprintf(ids, sizeof ids, "E: PRODUCT=%x/%x/100\nA: idVendor=%04x\nA: idProduct=%04x\n",
                  unsigned(m_options.vendor), unsigned(m_options.product), unsigned(m_options.vendor),
                  unsigned(m_options.product));
    d << ids << "A: busnum=1\nA: devnum=" << m_devnum << "\nA: speed=480\nA: bConfigurationValue=1\n"
      << "A: bNumConfigurations=1\nA: manufacturer=ZYL\nA: product=ZYL-R7310\n"
      << "A: serial=" << m_options.usbSerial << "\n"
      << "H: descriptors=" << hex(descriptors()) << "\n";
    if (!umockdev_testbed_add_from_string(m_bed, d.str().c_str(), &error)) {
        std::string text = error ? error->message : "add_from_string failed";
        g_clear_error(&error);
        throw std::runtime_error(text);
    }
    // Kept for unplug's remove event and device removal.
    m_syspath = "/sys" + devpath;
}

// A second call returns early. Under the lock, waiting IN URBs and held URBs finish with -ENODEV
// and become reapable, while undelivered answers and any partial OUT transfer are dropped. The
// remove uevent, device removal and ioctl detach run after the lock is released.
void EmulatedUsbPrinter::unplug()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_plugged) return;
        m_plugged = false;
        m_claimed = false;
        // What the kernel does to URBs of a vanished device.
        auto pending = m_inUrbs;
        m_inUrbs.clear();
        for (auto &u : m_silentUrbs) pending.push_back(u);
        m_silentUrbs.clear();
        for (auto &u : pending) finish(u, -ENODEV, 0);
        m_answers.clear();
        m_outTransfer.clear();
        m_model->disconnect(m_connection, nowMs());
    }
    umockdev_testbed_uevent(m_bed, m_syspath.c_str(), "remove");
    umockdev_testbed_remove_device(m_bed, m_syspath.c_str());
    GError *error = nullptr;
    // A failed detach is ignored, since the device has already been removed from the testbed.
    umockdev_testbed_detach_ioctl(m_bed, m_devnode.c_str(), &error);
    g_clear_error(&error);
}

bool EmulatedUsbPrinter::plugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugged;
}

// Reading one 4096-byte page makes room so POLLOUT fires, and writing it back fills the FIFO
// again. A call that repeats the current state does nothing, so several finishes take out only one
// page.
void EmulatedUsbPrinter::setReady(bool ready)
{
    // libusb polls the node for POLLOUT: the FIFO is kept full (not
    // writable) and one pipe page is taken out while a URB waits.
    if (ready == m_ready || m_fifo < 0) return;
    uint8_t page[4096] = {};
    ssize_t n = ready ? ::read(m_fifo, page, sizeof page) : ::write(m_fifo, page, sizeof page);
    (void)n;
    m_ready = ready;
}

void EmulatedUsbPrinter::fillFifo()
{
    uint8_t page[4096] = {};
    // Writes until a short or failed write, i.e. until the non-blocking FIFO is full.
    while (::write(m_fifo, page, sizeof page) == ssize_t(sizeof page)) {}
    m_ready = false;
}

// GObject signal trampoline: self is the fixture pointer given to g_signal_connect.
gboolean EmulatedUsbPrinter::onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    return static_cast<EmulatedUsbPrinter *>(self)->handleIoctl(client);
}

// Reap requests are served even after unplug, so the client can collect URBs ended with ENODEV;
// every other request then fails with ENODEV. Submit and discard complete the client themselves,
// while every other case falls through to one completion with result and errno.
bool EmulatedUsbPrinter::handleIoctl(UMockdevIoctlClient *client)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    trace("ioctl %lx reapable=%zu in=%zu answers=%zu", request, m_reapable.size(), m_inUrbs.size(), m_answers.size());
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        reap(client, request == USBDEVFS_REAPURB);
        return TRUE;
    }
    if (!m_plugged) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    GError *error = nullptr;
    // Reads the argument from client memory; a failure sets error, and after the switch that turns
    // the result into EFAULT.
    auto resolve = [&](size_t size) -> UMockdevIoctlData * {
        return umockdev_ioctl_data_resolve(arg, 0, size, &error);
    };
    long result = 0;
    int err = 0;
    switch (request) {
    case USBDEVFS_SUBMITURB:
        submit(client);
        return TRUE;
    case USBDEVFS_DISCARDURB:
        discard(client);
        return TRUE;
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData *d = resolve(sizeof(uint32_t));
        // An xHCI controller: any transfer fits one URB (scatter-gather).
        const uint32_t caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                              USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER |
                              USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(d->data, &caps, sizeof caps);
        g_object_unref(d);
        break;
    }
    case USBDEVFS_CLAIMINTERFACE:
        // Claiming fails with EBUSY while the emulated kernel driver is bound; the client must
        // first detach it with a USBDEVFS_IOCTL DISCONNECT.
        if (m_driverBound) {
            result = -1;
            err = EBUSY;
        } else {
            m_claimed = true;
        }
        break;
    case USBDEVFS_RELEASEINTERFACE:
        m_claimed = false;
        break;
    case USBDEVFS_CLEAR_HALT: {
        UMockdevIoctlData *d = resolve(sizeof(unsigned));
        unsigned ep = 0;
        std::memcpy(&ep, d->data, sizeof ep);
        g_object_unref(d);
        if (ep == kOutEndpoint) m_haltedOut = false;
        if (ep == kInEndpoint) m_haltedIn = false;
        // Counts every clear, including clears for an endpoint that was not halted or is unknown.
        ++m_haltsCleared;
        break;
    }
    case USBDEVFS_GETDRIVER: {
        UMockdevIoctlData *d = resolve(sizeof(usbdevfs_getdriver));
        auto *g = reinterpret_cast<usbdevfs_getdriver *>(d->data);
        // The answer is usblp while bound, usbfs while claimed, and ENODATA when neither holds.
        if (m_driverBound) {
            std::snprintf(g->driver, sizeof g->driver, "usblp");
        } else if (m_claimed) {
            std::snprintf(g->driver, sizeof g->driver, "usbfs");
        } else {
            result = -1;
            err = ENODATA;
        }
        g_object_unref(d);
        break;
    }
    case USBDEVFS_IOCTL: {
        UMockdevIoctlData *d = resolve(sizeof(usbdevfs_ioctl));
        const auto *c = reinterpret_cast<const usbdevfs_ioctl *>(d->data);
        // DISCONNECT unbinds the driver, or fails with ENODATA when none is bound.
        if (c->ioctl_code == int(USBDEVFS_DISCONNECT)) {
            if (m_driverBound) {
                m_driverBound = false;
            } else {
                result = -1;
                err = ENODATA;
            }
        } else if (c->ioctl_code == int(USBDEVFS_CONNECT)) {
            // The kernel answers how many drivers it bound: 0 means none.
            if (m_claimed) {
                result = -1;
                err = EBUSY;
            } else {
                m_driverBound = true;
                result = 1;
            }
        } else {
            result = -1;
            err = ENOTTY;
        }
        g_object_unref(d);
        break;
    }
    default:
        result = -1;
        err = ENOTTY;
        break;
    }
    if (error) {
        g_clear_error(&error);
        result = -1;
        err = EFAULT;
    }
    umockdev_ioctl_client_complete(client, result, err);
    return TRUE;
}

// The URB struct is resolved first, then its buffer when buffer_length is positive; either failure
// completes the ioctl with EFAULT and keeps nothing. The ioctl succeeds before any transfer work,
// so the outcome reaches the client only by reaping. Control URBs skip the halt, stall and silent
// handling.
void EmulatedUsbPrinter::submit(UMockdevIoctlClient *client)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    GError *error = nullptr;
    auto urb = std::make_shared<Urb>();
    urb->urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
    if (!urb->urbData) {
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    urb->clientAddress = urb->urbData->client_addr;
    usbdevfs_urb &u = urb->urb();
    if (u.buffer_length > 0) {
        urb->buffer =
            umockdev_ioctl_data_resolve(urb->urbData, offsetof(usbdevfs_urb, buffer), size_t(u.buffer_length), &error);
        if (!urb->buffer) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, 0, 0);

    if (u.type == USBDEVFS_URB_TYPE_CONTROL) {
        controlTransfer(urb);
        return;
    }
    const bool in = (u.endpoint & 0x80) != 0;
    trace("submit ep %x len %zu urb %lx", u.endpoint, size_t(u.buffer_length), urb->clientAddress);
    bool &halted = in ? m_haltedIn : m_haltedOut;
    int &stalls = in ? m_stallIn : m_stallOut;
    // A stall injected by stallNext becomes a halt at the next submit, and while halted each URB
    // on that direction ends with -EPIPE. So stallNext(true, 2) halts OUT twice only if the client
    // clears the halt in between.
    if (!halted && stalls > 0) {
        --stalls;
        halted = true;
    }
    if (halted) {
        finish(urb, -EPIPE, 0);
        return;
    }
    // A silent printer holds every bulk URB unfinished; setSilent(false) replays them.
    if (m_silent) {
        m_silentUrbs.push_back(urb);
        return;
    }
    if (in) {
        m_inUrbs.push_back(urb);
        serveIn();
        return;
    }
    receiveOut(urb);
}

// Each OUT URB is finished at once with its full length, but its bytes reach the model only when
// the transfer ends. With maxPacket 512, a 1024-byte URB without the zero-packet flag stays in
// m_outTransfer, and a following 100-byte URB delivers all 1124 bytes. With the flag, the 1024
// bytes go at once.
void EmulatedUsbPrinter::receiveOut(std::shared_ptr<Urb> urb)
{
    usbdevfs_urb &u = urb->urb();
    const size_t length = size_t(u.buffer_length);
    m_bytesOut += length;
    if (length) m_outTransfer.insert(m_outTransfer.end(), urb->buffer->data, urb->buffer->data + length);
    // The printer sees packets: a transfer ends with a short packet, or with
    // a zero-length one after full packets. Without that it waits for more.
    const bool zeroPacket = (u.flags & USBDEVFS_URB_ZERO_PACKET) && length > 0 && length % m_options.maxPacket == 0;
    if (zeroPacket) ++m_zeroPackets;
    finish(urb, 0, length);
    if (length % m_options.maxPacket == 0 && length > 0 && !zeroPacket) return;
    std::vector<zylemu::Outgoing> out;
    // A zero-length URB ends a pending transfer; with nothing pending, the model is told of a
    // malformed transfer.
    if (m_outTransfer.empty())
        m_model->receiveMalformed(m_connection, nowMs());
    else
        m_model->receive(m_connection, m_outTransfer.data(), m_outTransfer.size(), nowMs(), out);
    m_outTransfer.clear();
    // The model's answers queue with their due times, and serveIn hands out those already due.
    for (auto &o : out) m_answers.push_back({std::move(o.bytes), o.due});
    serveIn();
}

// Accepts only a device-to-host GET_DESCRIPTOR for a string (setup bytes 0, 1 and 3), with data[2]
// as the string index; index 0 returns the language-ID list. Anything else, or an unknown index,
// stalls with -EPIPE.
void EmulatedUsbPrinter::controlTransfer(std::shared_ptr<Urb> urb)
{
    // Only what libusb asks while opening a printer: string descriptors.
    usbdevfs_urb &u = urb->urb();
    uint8_t *data = urb->buffer ? urb->buffer->data : nullptr;
    const size_t length = size_t(u.buffer_length);
    std::vector<uint8_t> answer;
    if (data && length >= 8 && data[0] == 0x80 && data[1] == 6 && data[3] == 3) {
        const uint8_t index = data[2];
        if (index == 0)
            answer = {4, 3, 0x09, 0x04};
        else if (index == 1)
            answer = stringDescriptor("ZYL");
        else if (index == 2)
            answer = stringDescriptor("ZYL-R7310");
        else if (index == 3)
            answer = stringDescriptor(m_options.usbSerial);
    }
    if (answer.empty()) {
        finish(urb, -EPIPE, 0);
        return;
    }
    // The reply is cut to the smallest of the descriptor, wLength from setup bytes 6–7, and the
    // room after the 8-byte setup packet; wLength 255 with "ZYL" (8 bytes) copies 8.
    const size_t wanted = size_t(data[6] | (data[7] << 8));
    const size_t n = std::min({answer.size(), wanted, length - 8});
    std::memcpy(data + 8, answer.data(), n);
    finish(urb, 0, n);
}

// Sets status and actual_length on the URB the client will reap, queues it in completion order and
// wakes the client's poll; every caller holds m_mutex.
void EmulatedUsbPrinter::finish(std::shared_ptr<Urb> urb, int status, size_t length)
{
    trace("finish urb %lx status %d len %zu", urb->clientAddress, status, length);
    urb->urb().status = status;
    urb->urb().actual_length = int(length);
    m_reapable.push_back(std::move(urb));
    setReady(true);
}

// Pairs the oldest waiting IN URB with the oldest answer, but only while that answer is due. An
// answer not yet due holds back those behind it until the ticker retries 5 ms later, and each
// answer fills exactly one URB.
void EmulatedUsbPrinter::serveIn()
{
    const int64_t now = nowMs();
    while (!m_silent && !m_inUrbs.empty() && !m_answers.empty() && m_answers.front().due <= now) {
        std::shared_ptr<Urb> urb = m_inUrbs.front();
        m_inUrbs.pop_front();
        const std::vector<uint8_t> &bytes = m_answers.front().bytes;
        const size_t capacity = size_t(urb->urb().buffer_length);
        const size_t n = std::min(bytes.size(), capacity);
        if (n) std::memcpy(urb->buffer->data, bytes.data(), n);
        // More than the host asked for: the transfer overflows, as on a bus.
        finish(urb, bytes.size() > capacity ? -EOVERFLOW : 0, n);
        m_answers.pop_front();
    }
}

// Hands out finished URBs oldest first by writing the resolved urb data into the client's pointer
// slot. With none finished, it fails with EAGAIN while plugged and ENODEV after unplug, so a
// client can tell an empty queue from a gone device. The FIFO is filled again once nothing is left
// to reap.
void EmulatedUsbPrinter::reap(UMockdevIoctlClient *client, bool wait)
{
    (void)wait;  // libusb reaps without waiting; a blocking reap gets the same answer
    if (m_reapable.empty()) {
        umockdev_ioctl_client_complete(client, -1, m_plugged ? EAGAIN : ENODEV);
        return;
    }
    std::shared_ptr<Urb> urb = m_reapable.front();
    m_reapable.pop_front();
    trace("reap urb %lx", urb->clientAddress);
    GError *error = nullptr;
    UMockdevIoctlData *slot =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void *), &error);
    if (!slot) {
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    umockdev_ioctl_data_set_ptr(slot, 0, urb->urbData);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(slot);
    if (m_reapable.empty()) setReady(false);
}

// Reads the URB address from the argument and searches waiting IN URBs, then held URBs. OUT URBs
// from a talking printer finish at submit and are never found. A found URB ends with -ENOENT and
// must still be reaped, while an unknown address fails with EINVAL.
void EmulatedUsbPrinter::discard(UMockdevIoctlClient *client)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    unsigned long address = 0;
    std::memcpy(&address, arg->data, sizeof address);
    auto take = [&](auto &list) -> std::shared_ptr<Urb> {
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)->clientAddress == address) {
                std::shared_ptr<Urb> u = *it;
                list.erase(it);
                return u;
            }
        return nullptr;
    };
    std::shared_ptr<Urb> urb = take(m_inUrbs);
    if (!urb) urb = take(m_silentUrbs);
    if (!urb) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    finish(urb, -ENOENT, 0);
}

// Holds the mutex except while waiting, so a tick never runs beside an ioctl. It wakes every 5 ms
// or on notify to advance the model's clock, then delivers answers that became due while plugged.
void EmulatedUsbPrinter::tickLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, std::chrono::milliseconds(5));
        if (m_stop) break;
        m_model->tick(nowMs());
        if (m_plugged) serveIn();
    }
}

// Runs one control line against the model; any bytes it produces queue like ordinary answers and
// go out at once when due.
std::string EmulatedUsbPrinter::control(const std::string &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<zylemu::Outgoing> out;
    zylemu::ControlAnswer answer = zylemu::runControl(*m_model, line, nowMs(), out);
    for (auto &o : out) m_answers.push_back({std::move(o.bytes), o.due});
    if (m_plugged) serveIn();
    return answer.line;
}

// Sets the count rather than adding to it; the stall takes effect at the next submit on that
// direction.
void EmulatedUsbPrinter::stallNext(bool out, int times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    (out ? m_stallOut : m_stallIn) = times;
}

// Turning silence off replays held URBs in their order: IN ones join the waiting queue, and OUT
// ones are received now and may end a transfer. They do not pass the halt check again.
void EmulatedUsbPrinter::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
    if (silent) return;
    // Back to talking: held URBs are handled as if they came now.
    auto held = std::move(m_silentUrbs);
    // A moved-from vector is only guaranteed to be valid, so clear makes it surely empty.
    m_silentUrbs.clear();
    for (auto &urb : held) {
        if (urb->urb().endpoint & 0x80) {
            m_inUrbs.push_back(urb);
        } else {
            receiveOut(urb);
        }
    }
    if (m_plugged) serveIn();
}

void EmulatedUsbPrinter::setInjectedIn(std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The bytes are due at once but queue behind any earlier answers.
    m_answers.push_back({std::move(bytes), nowMs()});
    if (m_plugged) serveIn();
}

// Splits the model's stats line into space-separated key=value fields, and only an exact key
// counts, so "page" does not match "pages=3". A missing key gives -1, and atol gives 0 for a value
// that is not numeric.
long EmulatedUsbPrinter::stat(const std::string &key)
{
    std::string line;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        line = zylemu::formatStats(m_model->stats());
    }
    std::istringstream in(line);
    std::string field;
    while (in >> field) {
        const size_t eq = field.find('=');
        if (eq != std::string::npos && field.compare(0, eq, key) == 0 && eq == key.size())
            return std::atol(field.c_str() + eq + 1);
    }
    return -1;
}

uint64_t EmulatedUsbPrinter::bytesOut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesOut;
}
uint64_t EmulatedUsbPrinter::zeroPacketTransfers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_zeroPackets;
}
uint64_t EmulatedUsbPrinter::haltsCleared() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_haltsCleared;
}
bool EmulatedUsbPrinter::claimed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_claimed;
}
bool EmulatedUsbPrinter::kernelDriverBound() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_driverBound;
}

std::vector<uint8_t> EmulatedUsbPrinter::firmwareRecord(int component) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Components are numbered from 1, so component 1 reads index 0; at() throws std::out_of_range
    // outside the model's list.
    const auto &record = m_model->state().firmware.at(size_t(component - 1));
    return std::vector<uint8_t>(record.begin(), record.end());
}

// Lists each PNG in the output directory with the JSON file of the same stem, sorted by path. A
// missing JSON file gives the parser empty text, and a directory error is caught in ec and leaves
// the list empty.
std::vector<PageRecord> EmulatedUsbPrinter::pages() const
{
    std::vector<PageRecord> pages;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(m_outDir, ec)) {
        const auto path = entry.path();
        if (path.extension() != ".png") continue;
        auto json = path;
        json.replace_extension(".json");
        std::ifstream in(json);
        std::stringstream text;
        text << in.rdbuf();
        pages.push_back({path.string(), zyltest::parseFlatJson(text.str())});
    }
    std::sort(pages.begin(), pages.end(),
              [](const PageRecord &a, const PageRecord &b) { return a.pngPath < b.pngPath; });
    return pages;
}

// Polls every 20 ms and returns once n pages exist or the deadline passes; in the second case the
// caller gets what was found and must check the count.
std::vector<PageRecord> EmulatedUsbPrinter::waitForPages(size_t n, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto found = pages();
        if (found.size() >= n || std::chrono::steady_clock::now() >= deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace usbtest
