#pragma once
// Test fixture: a ZYL-R7310 on an emulated USB bus (umockdev). The testbed
// holds the printer's sysfs entry with its USB descriptors (accepted ids, a
// serial-number string, one interface with a bulk OUT and a bulk IN
// endpoint); an ioctl handler plays usbfs for it (URBs, claiming, halts,
// the kernel driver), and behind the endpoints sits the emulator's printer
// model, so the printer answers exactly as the virtual printer does and
// writes its pages (PNG + JSON) the same way.
//
// The process that owns the testbed must run under the umockdev preload
// (see usb_test_main.cpp); programs it starts inherit it.
//
// usbfs readiness: libusb waits for a finished URB by polling the device
// node for POLLOUT. umockdev's own node is a plain file, always ready (a busy
// loop); a FIFO sits there instead, kept full except while a finished URB
// waits to be reaped, so the poll wakes exactly then.

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zylemu {
class Printer;
class PageWriter;
}  // namespace zylemu

namespace usbtest {

struct EmulatedPrinterOptions {
    std::string usbSerial;  // the serial-number string descriptor (the fixture picks a fresh one)
    uint16_t vendor = 0x7d3a;
    uint16_t product = 0x0b52;
    uint16_t maxPacket = 512;       // both bulk endpoints
    bool kernelDriverBound = true;  // usblp holds the interface when plugged
    std::string modelSerial;        // the model's serial; empty: usbSerial
    int port = 1;                   // hub port: sysfs 1-<port>; printers in one test need different ports
};

struct PageRecord {
    std::string pngPath;
    std::map<std::string, std::string> json;
};

class EmulatedUsbPrinter {
public:
    // `root` is a directory of the test's own for pages and state.
    EmulatedUsbPrinter(UMockdevTestbed *bed, std::string root, EmulatedPrinterOptions options = {});
    ~EmulatedUsbPrinter();
    EmulatedUsbPrinter(const EmulatedUsbPrinter &) = delete;
    EmulatedUsbPrinter &operator=(const EmulatedUsbPrinter &) = delete;

    // Plugs the printer in (a new device address each time) / pulls it out:
    // URBs in flight end with ENODEV, every later ioctl fails with ENODEV.
    void plug();
    void unplug();
    bool plugged() const;

    // Fault injections (also the model's control commands: hang, empty,
    // short, oversize N, delay MS, ...).
    std::string control(const std::string &line);
    void stallNext(bool out, int times);             // the next transfers end with EPIPE
    void setSilent(bool silent);                     // transfers are never finished (NAK forever)
    void setInjectedIn(std::vector<uint8_t> bytes);  // an IN transfer nobody asked for

    // Observations.
    long stat(const std::string &key);     // the model's counters, as `stats` names them
    uint64_t bytesOut() const;             // bytes of OUT transfers the model received
    uint64_t zeroPacketTransfers() const;  // OUT transfers that asked for a closing zero-length packet
    uint64_t haltsCleared() const;
    bool claimed() const;
    bool kernelDriverBound() const;
    std::vector<uint8_t> firmwareRecord(int component) const;  // 1-7, as the model keeps it
    std::vector<PageRecord> pages() const;
    std::vector<PageRecord> waitForPages(size_t n, std::chrono::milliseconds timeout) const;
    std::string outDir() const { return m_outDir; }
    const std::string &serial() const { return m_options.usbSerial; }

private:
    struct Urb;
    static gboolean onIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, gpointer self);
    bool handleIoctl(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client);
    void reap(UMockdevIoctlClient *client, bool wait);
    void discard(UMockdevIoctlClient *client);
    void controlTransfer(std::shared_ptr<Urb> urb);
    void receiveOut(std::shared_ptr<Urb> urb);
    void finish(std::shared_ptr<Urb> urb, int status, size_t length);
    void serveIn();  // under mutex_: completes IN URBs with waiting answers
    void setReady(bool ready);
    void fillFifo();
    void tickLoop();
    std::vector<uint8_t> descriptors() const;

    UMockdevTestbed *m_bed;
    std::string m_root, m_outDir, m_syspath, m_devnode;
    EmulatedPrinterOptions m_options;
    UMockdevIoctlBase *m_handler = nullptr;
    int m_devnum = 1;
    int m_fifo = -1;
    bool m_ready = false;

    mutable std::mutex m_mutex;
    std::unique_ptr<zylemu::PageWriter> m_writer;
    std::unique_ptr<zylemu::Printer> m_model;
    uint64_t m_connection = 0;
    bool m_plugged = false;
    bool m_claimed = false;
    bool m_driverBound = false;
    bool m_silent = false;
    int m_stallOut = 0, m_stallIn = 0;
    bool m_haltedOut = false, m_haltedIn = false;
    uint64_t m_bytesOut = 0, m_zeroPackets = 0, m_haltsCleared = 0;
    std::deque<std::shared_ptr<Urb>> m_inUrbs;       // IN URBs waiting for data
    std::vector<std::shared_ptr<Urb>> m_silentUrbs;  // URBs held by a silent printer
    std::deque<std::shared_ptr<Urb>> m_reapable;     // finished, not yet reaped
    struct Answer {
        std::vector<uint8_t> bytes;
        int64_t due;
    };
    std::deque<Answer> m_answers;
    std::vector<uint8_t> m_outTransfer;  // OUT packets of a transfer not yet ended
    std::thread m_ticker;
    bool m_stop = false;
    std::condition_variable m_wake;
};

}  // namespace usbtest
