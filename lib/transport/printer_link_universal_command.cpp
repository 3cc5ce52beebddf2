// The universal command: raw command bytes passed through to the printer and
// its reply passed back, without the printer's mutex.

#include <cstring>

#include "transport/printer_link.h"
#include "transport/result.h"
#include "transport/command_packets.h"
#include "transport/response_reader.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

int PrinterLink::universalCommand(const uint8_t *command, uint8_t length, uint8_t *response, uint8_t *responseLength,
                                  uint16_t *rResult)
{
    uint16_t code = ZYLUSB_PARAMETER_ERROR;
    if (command == nullptr && length != 0) {
        setResult(rResult, code);
        return 0;
    }
    if (!m_usbSend || !m_usbRecv) {
        setResult(rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    if (!sendPacket(*m_usbSend, packet::universal(command, length), &code)) {
        setResult(rResult, code);
        return 0;
    }
    // The reply's payload fits the 255 bytes of the caller's buffer: replies
    // longer than the 260-byte response buffer are refused by the reader.
    uint8_t payload[kReplyBufferSize - kReplyHeaderSize] = {};
    uint8_t n = 0;
    ResponseReader reader(*m_usbRecv);
    const int ok = reader.UniversalResponse(payload, sizeof(payload), &n, &code);
    if (ok) {
        if (response != nullptr) std::memcpy(response, payload, n);
        if (responseLength != nullptr) *responseLength = n;
    }
    setResult(rResult, code);
    return ok;
}

}  // namespace zyl
