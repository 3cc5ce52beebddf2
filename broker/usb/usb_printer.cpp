/*
 * Wraps one libusb device as a BulkPipe. open reads the descriptor and serial string, picks the
 * first interface with a bulk OUT and a bulk IN endpoint, detaches a bound kernel driver and
 * claims the interface. On failure, close undoes whatever was already done. transfer() submits an
 * asynchronous libusb transfer and drives it to completion on the caller's thread; write and read
 * are built on it. write ends a payload that fills whole packets with a zero-length packet. close
 * reattaches a driver only if this object detached it.
 */
#include "usb_printer.h"

#include <atomic>
#include <cstring>

#include "log.h"

namespace zylbroker {

namespace {

// The completion flag is a plain int because libusb reads it (under its own
// locks) to know when to stop waiting; our side of it is atomic, as the
// callback runs in whichever thread handles events.
void LIBUSB_CALL transferDone(libusb_transfer *transfer)
{
    // user_data points at the completed int on transfer()'s stack; transfer() waits for this store
    // before it returns.
    std::atomic_ref<int>(*static_cast<int *>(transfer->user_data)).store(1, std::memory_order_release);
}

bool isDone(int &completed)
{
    // The acquire pairs with the callback's release, so t->status and t->actual_length are read
    // only after completion.
    return std::atomic_ref<int>(completed).load(std::memory_order_acquire) != 0;
}

TransferStatus mapStatus(libusb_transfer_status s)
{
    switch (s) {
    case LIBUSB_TRANSFER_COMPLETED:
        return TransferStatus::Ok;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return TransferStatus::Timeout;
    case LIBUSB_TRANSFER_STALL:
        return TransferStatus::Stall;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return TransferStatus::NoDevice;
    case LIBUSB_TRANSFER_OVERFLOW:
        return TransferStatus::Overflow;
    // Every other libusb status, such as a cancelled transfer, becomes a generic Error.
    default:
        return TransferStatus::Error;
    }
}

TransferStatus mapError(int rc)
{
    switch (rc) {
    case LIBUSB_ERROR_NO_DEVICE:
        return TransferStatus::NoDevice;
    case LIBUSB_ERROR_PIPE:
        return TransferStatus::Stall;
    case LIBUSB_ERROR_TIMEOUT:
        return TransferStatus::Timeout;
    case LIBUSB_ERROR_OVERFLOW:
        return TransferStatus::Overflow;
    default:
        return TransferStatus::Error;
    }
}

}  // namespace

// Takes its own device reference, dropped in the destructor. It also caches bus and address so
// rescan can compare them without an open handle.
UsbPrinter::UsbPrinter(libusb_context *context, libusb_device *device)
    : m_context(context), m_device(libusb_ref_device(device))
{
    m_bus = libusb_get_bus_number(device);
    m_address = libusb_get_device_address(device);
}

UsbPrinter::~UsbPrinter()
{
    close();
    libusb_unref_device(m_device);
}

bool UsbPrinter::open(std::string *error)
{
    libusb_device_descriptor d{};
    int rc = libusb_get_device_descriptor(m_device, &d);
    if (rc != 0) {
        *error = std::string("device descriptor: ") + libusb_strerror(rc);
        return false;
    }
    m_vendor = d.idVendor;
    m_product = d.idProduct;
    rc = libusb_open(m_device, &m_handle);
    if (rc != 0) {
        m_handle = nullptr;
        *error = std::string("cannot open: ") + libusb_strerror(rc);
        return false;
    }
    // Index 0 means the device has no serial string. In that case, or when reading the string
    // fails, m_usbSerial stays empty.
    if (d.iSerialNumber != 0) {
        unsigned char text[256];
        int n = libusb_get_string_descriptor_ascii(m_handle, d.iSerialNumber, text, sizeof text);
        if (n > 0) m_usbSerial.assign(reinterpret_cast<char *>(text), size_t(n));
    }
    if (!findEndpoints(error)) {
        close();
        return false;
    }
    // Only a result of 1, meaning a driver is bound, leads to a detach; 0 and errors skip it.
    if (libusb_kernel_driver_active(m_handle, m_interface) == 1) {
        rc = libusb_detach_kernel_driver(m_handle, m_interface);
        // NOT_FOUND means no driver was bound after all. m_driverDetached then stays false, so
        // close does not reattach anything.
        if (rc != 0 && rc != LIBUSB_ERROR_NOT_FOUND) {
            *error = std::string("cannot detach the kernel driver: ") + libusb_strerror(rc);
            close();
            return false;
        }
        m_driverDetached = rc == 0;
    }
    rc = libusb_claim_interface(m_handle, m_interface);
    if (rc != 0) {
        *error = std::string("cannot claim interface: ") + libusb_strerror(rc);
        close();
        return false;
    }
    m_claimed = true;
    return true;
}

bool UsbPrinter::findEndpoints(std::string *error)
{
    libusb_config_descriptor *config = nullptr;
    // The active configuration is tried first; if that fails, the configuration at index 0 is
    // used.
    if (libusb_get_active_config_descriptor(m_device, &config) != 0 &&
        libusb_get_config_descriptor(m_device, 0, &config) != 0) {
        *error = "no configuration descriptor";
        return false;
    }
    // The first interface with a bulk OUT and a bulk IN endpoint.
    for (int i = 0; i < config->bNumInterfaces && m_interface < 0; ++i) {
        const libusb_interface &itf = config->interface[i];
        if (itf.num_altsetting < 1) continue;
        const libusb_interface_descriptor &alt = itf.altsetting[0];
        unsigned char out = 0, in = 0;
        size_t outPacket = 0;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor &ep = alt.endpoint[e];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
            if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
                if (!in) in = ep.bEndpointAddress;
            } else if (!out) {
                out = ep.bEndpointAddress;
                // The low 11 bits of wMaxPacketSize give the packet size; the bits above are
                // masked off. For example, 0x0200 gives 512.
                outPacket = ep.wMaxPacketSize & 0x7FF;
            }
        }
        // Setting m_interface here ends the outer loop, so the first matching interface wins. Only
        // alternate setting 0 of each interface is examined.
        if (out && in) {
            m_interface = alt.bInterfaceNumber;
            m_out = out;
            m_in = in;
            // A zero packet size keeps the default of 512.
            if (outPacket) m_outPacket = outPacket;
        }
    }
    libusb_free_config_descriptor(config);
    if (m_interface < 0) {
        *error = "no interface with a bulk OUT and a bulk IN endpoint";
        return false;
    }
    return true;
}

void UsbPrinter::close()
{
    if (!m_handle) return;
    // The interface is released and the driver reattached while the handle is still open; the
    // handle is closed last.
    if (m_claimed) libusb_release_interface(m_handle, m_interface);
    m_claimed = false;
    if (m_driverDetached) {
        int rc = libusb_attach_kernel_driver(m_handle, m_interface);
        // NO_DEVICE, as after an unplug, is not logged as an error.
        if (rc == 0)
            logLine(LogLevel::Info, m_logSerial, "kernel driver attached again");
        else if (rc != LIBUSB_ERROR_NO_DEVICE)
            logLine(LogLevel::Error, m_logSerial, "cannot attach the kernel driver again: %s", libusb_strerror(rc));
        m_driverDetached = false;
    }
    libusb_close(m_handle);
    m_handle = nullptr;
}

TransferResult UsbPrinter::transfer(unsigned char endpoint, uint8_t *data, size_t size, int timeoutMs, bool zeroPacket)
{
    TransferResult result;
    // Without an open handle, a default-constructed TransferResult is returned.
    if (!m_handle) return result;
    libusb_transfer *t = libusb_alloc_transfer(0);
    if (!t) return result;
    int completed = 0;
    libusb_fill_bulk_transfer(t, m_handle, endpoint, data, int(size), transferDone, &completed, unsigned(timeoutMs));
    if (zeroPacket) t->flags |= LIBUSB_TRANSFER_ADD_ZERO_PACKET;
    int rc = libusb_submit_transfer(t);
    if (rc != 0) {
        libusb_free_transfer(t);
        // When the platform cannot add the zero packet itself, the flag is cleared for later
        // writes. The data is then sent plainly, followed by a separate empty transfer. If the
        // empty transfer fails, its status replaces Ok, while length keeps the count of the first
        // transfer.
        if (rc == LIBUSB_ERROR_NOT_SUPPORTED && zeroPacket) {
            m_zeroPacketFlag = false;
            result = transfer(endpoint, data, size, timeoutMs, false);
            if (result.status == TransferStatus::Ok) {
                TransferResult end = transfer(endpoint, data, 0, timeoutMs, false);
                if (end.status != TransferStatus::Ok) result.status = end.status;
            }
            return result;
        }
        result.status = mapError(rc);
        return result;
    }
    // libusb_handle_events_completed checks the completed flag, so this loop ends even when
    // another thread handled the event.
    while (!isDone(completed)) {
        rc = libusb_handle_events_completed(m_context, &completed);
        // INTERRUPTED just retries. Any other error cancels the transfer and waits for the
        // cancellation callback, because the transfer must not be freed while libusb may still
        // complete it.
        if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) {
            libusb_cancel_transfer(t);
            while (!isDone(completed))
                if (libusb_handle_events_completed(m_context, &completed) < 0) break;
            break;
        }
    }
    if (!isDone(completed)) {
        // The event loop failed even after the cancel: the transfer cannot be
        // freed safely; report the device as gone.
        result.status = TransferStatus::NoDevice;
        return result;
    }
    // Status and length are read from t before it is freed.
    result.status = mapStatus(t->status);
    result.length = size_t(t->actual_length);
    libusb_free_transfer(t);
    return result;
}

TransferResult UsbPrinter::write(const uint8_t *data, size_t size, int timeoutMs)
{
    // With 512-byte packets, for example, 1024 bytes end on a boundary and need a terminating
    // zero-length packet, while 1000 bytes do not. An empty write never adds one.
    const bool endsOnPacket = size > 0 && size % m_outPacket == 0;
    // libusb takes a non-const buffer; an OUT transfer only reads it.
    uint8_t *bytes = const_cast<uint8_t *>(data);
    // Once the zero-packet flag has proved unsupported, each boundary write sends its empty packet
    // as a second transfer.
    if (endsOnPacket && !m_zeroPacketFlag) {
        TransferResult r = transfer(m_out, bytes, size, timeoutMs, false);
        if (r.status == TransferStatus::Ok) {
            TransferResult end = transfer(m_out, bytes, 0, timeoutMs, false);
            if (end.status != TransferStatus::Ok) r.status = end.status;
        }
        return r;
    }
    return transfer(m_out, bytes, size, timeoutMs, endsOnPacket);
}

TransferResult UsbPrinter::read(uint8_t *data, size_t capacity, int timeoutMs)
{
    return transfer(m_in, data, capacity, timeoutMs, false);
}

bool UsbPrinter::clearHalt(bool out)
{
    // out selects the bulk OUT endpoint, otherwise the IN one; without an open handle the result
    // is false.
    return m_handle && libusb_clear_halt(m_handle, out ? m_out : m_in) == 0;
}

bool UsbPrinter::softReset()
{
    if (!m_handle) return false;
    // Printer class request 2, to the interface. Some printers take it only
    // with the recipient "other", as early versions of the class document
    // gave it; that form is tried second.
    constexpr uint8_t kSoftReset = 2;
    constexpr int kTimeoutMs = 5000;
    // The interface recipient is tried first; the other form is sent only if that request fails.
    for (int recipient : {LIBUSB_RECIPIENT_INTERFACE, LIBUSB_RECIPIENT_OTHER}) {
        // The request type is host-to-device, class, to the chosen recipient; wIndex carries the
        // interface number.
        const auto type = uint8_t(int(LIBUSB_ENDPOINT_OUT) | int(LIBUSB_REQUEST_TYPE_CLASS) | recipient);
        if (libusb_control_transfer(m_handle, type, kSoftReset, 0, uint16_t(m_interface), nullptr, 0, kTimeoutMs) == 0)
            return true;
    }
    return false;
}

}  // namespace zylbroker
