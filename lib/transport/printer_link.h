#pragma once
// PrinterLink: the transport part of a printer object. It owns the object's
// send and receive workers (created by open, deleted by close; each keeps a
// thread waiting for work the whole time, see transfer_worker.h) and runs the
// printer-control operations on the selected printer: status, status of a
// list of printers, LED, reset, tone curves and the universal command. The
// print and maintenance parts exchange their packets through it.
//
// Operations return 1 for success and 0 for failure (or the export's own
// value) and store a result code through rResult when it is not null.

#include <cstdint>
#include <memory>

#include "transport/link_state.h"

namespace zyl {

class UsbSend;
class UsbRecv;
struct Packet;

class PrinterLink {
public:
    explicit PrinterLink(LinkState &state);
    ~PrinterLink();
    PrinterLink(const PrinterLink &) = delete;
    PrinterLink &operator=(const PrinterLink &) = delete;

    // Creates the workers' objects when missing; false when memory is short.
    bool create();
    void destroy();

    LinkState &state() { return m_state; }
    // Null while the object is not open.
    UsbSend *send() const { return m_usbSend.get(); }
    UsbRecv *recv() const { return m_usbRecv.get(); }
    bool ready() const { return m_usbSend && m_usbRecv; }

    // ---- printer control (printer_link_control.cpp, printer_link_tone_curve.cpp,
    //      printer_link_universal_command.cpp) ------------------------------
    int status(uint16_t *rResult);
    int statusAll(const uint8_t *ids, uint16_t *results);
    int blinkLED(uint16_t *rResult);
    int resetPrinter(uint16_t *rResult);
    int resetPrinter2(uint8_t type, uint16_t *rResult);
    int setPrinterToneCurve(uint8_t type, const uint8_t *data, uint16_t *rResult);
    int getPrinterToneCurve(uint8_t type, uint8_t *values, uint8_t *value, uint16_t *rResult);
    int universalCommand(const uint8_t *command, uint8_t length, uint8_t *response, uint8_t *responseLength,
                         uint16_t *rResult);

    // ---- exchanges the other parts build on (printer_link.cpp) --------------
    // Sends a packet and reads its acknowledgement (Command Status).
    int exchangeAck(const Packet &p, uint16_t *rCode);
    // Sends a packet and reads the payload of its answer (at most size bytes).
    int exchangeData(const Packet &p, uint8_t *payload, uint32_t size, uint32_t *rLength, uint16_t *rCode);
    // Sends Get Status and reads the whole answer, header included.
    int exchangeStatusReply(uint8_t *reply, uint32_t size, uint32_t *rLength, uint16_t *rCode);

private:
    LinkState &m_state;
    std::unique_ptr<UsbSend> m_usbSend;
    std::unique_ptr<UsbRecv> m_usbRecv;
};

}  // namespace zyl
