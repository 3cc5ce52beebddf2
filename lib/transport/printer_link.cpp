// The packet exchanges the print and maintenance parts build on, and the
// creation of the link's workers.

#include "transport/printer_link.h"

#include <new>

#include "transport/command_packets.h"
#include "transport/response_reader.h"
#include "transport/result.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

PrinterLink::PrinterLink(LinkState &state) : m_state(state) {}

PrinterLink::~PrinterLink() = default;

bool PrinterLink::create()
{
    // nothrow new yields null when memory is short, so ready() reports the failure; a repeated
    // call rebuilds only the missing worker.
    if (!m_usbSend) m_usbSend.reset(new (std::nothrow) UsbSend(m_state));
    if (!m_usbRecv) m_usbRecv.reset(new (std::nothrow) UsbRecv(m_state));
    return ready();
}

void PrinterLink::destroy()
{
    // Deleting the workers makes ready() false, so later exchanges fail before sending anything.
    m_usbSend.reset();
    m_usbRecv.reset();
}

int PrinterLink::exchangeAck(const Packet &p, uint16_t *rCode)
{
    // rCode must not be null here, unlike the rResult of the operations.
    if (!ready()) {
        *rCode = ZYLUSB_USB_ERROR;
        return 0;
    }
    if (!sendPacket(*m_usbSend, p, rCode)) return 0;
    return ResponseReader(*m_usbRecv).commandStatus(rCode);
}

int PrinterLink::exchangeData(const Packet &p, uint8_t *payload, uint32_t size, uint32_t *rLength, uint16_t *rCode)
{
    if (!ready() || !sendPacket(*m_usbSend, p, rCode)) return 0;
    return ResponseReader(*m_usbRecv).ResponseData(payload, size, rLength, rCode);
}

int PrinterLink::exchangeStatusReply(uint8_t *reply, uint32_t size, uint32_t *rLength, uint16_t *rCode)
{
    // The Get Status reply is returned whole rather than decoded through ResponseReader::Status as
    // status() does.
    if (!ready() || !sendPacket(*m_usbSend, packet::simple(Command::CMD_GET_STATUS), rCode)) return 0;
    return ResponseReader(*m_usbRecv).WholeResponse(reply, size, rLength, rCode);
}

}  // namespace zyl
