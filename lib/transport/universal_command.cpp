// The universal command: raw command bytes passed through to the printer and
// its reply passed back, without the printer's mutex.

#include <cstring>

#include "frame/zylusb.h"
#include "transport/command_packets.h"
#include "transport/response_reader.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

int Zylusb::universalCommand(const uint8_t *command, uint8_t length, uint8_t *response, uint8_t *responseLength,
                             uint16_t *rResult) {
    uint16_t code = kCodeParameterError;
    if (command == nullptr && length != 0) {
        if (rResult != nullptr) *rResult = code;
        return 0;
    }
    if (!m_pUsbSend || !m_pUsbRecv) {
        if (rResult != nullptr) *rResult = kCodeUsbError;
        return 0;
    }
    if (!sendPacket(*m_pUsbSend, packet::universal(command, length), &code)) {
        if (rResult != nullptr) *rResult = code;
        return 0;
    }
    // The reply's payload fits the 255 bytes of the caller's buffer: replies
    // longer than the 260-byte response buffer are refused by the reader.
    uint8_t payload[kReplyBufferSize - kReplyHeaderSize] = {};
    uint8_t n = 0;
    ResponseReader reader(*m_pUsbRecv);
    const int ok = reader.UniversalResponse(payload, sizeof(payload), &n, &code);
    if (ok) {
        if (response != nullptr) std::memcpy(response, payload, n);
        if (responseLength != nullptr) *responseLength = n;
    }
    if (rResult != nullptr) *rResult = code;
    return ok;
}

}  // namespace zyl
