// Writing and reading the printer's tone curves. The bytes pass unchanged in
// both directions, in the printer's own representation.

#include "transport/printer_link.h"
#include "transport/result.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"
#include "transport/status_reply.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {
namespace {

// A tone curve is 1536 bytes; the printer announces the count it sends back,
// and no more than one curve is taken into the caller's array.
constexpr uint32_t kToneCurveSize = 1536;
// Type 1 selects update target 3 and type 2 target 4, through type - 1 + this value.
constexpr uint8_t kUpdateTargetOfCurve1 = 3;
constexpr uint8_t kResetDefaultCurves = 4;

}  // namespace

// Holds the selected printer's mutex for the whole exchange. Type 0 sends only a reset packet;
// types 1 and 2 send an update packet, read its acknowledgement, then send exactly 1536 bytes from
// data, which must hold that many.
int PrinterLink::setPrinterToneCurve(uint8_t type, const uint8_t *data, uint16_t *rResult)
{
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) return finishResult(0, rResult, hold.code());
    // Data may be null only for type 0, which sends no curve bytes.
    if (type > 2 || (type != 0 && data == nullptr)) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (!m_usbSend || !m_usbRecv) return finishResult(0, rResult, ZYLUSB_USB_ERROR);

    ResponseReader reader(*m_usbRecv);
    uint16_t code = 0;
    if (type == 0) {
        // Any failed send or acknowledgement, including a decoded printer error, ends as
        // ZYLUSB_USB_ERROR; the finer code left in code is not passed on.
        if (!sendPacket(*m_usbSend, packet::reset(kResetDefaultCurves), &code) || !reader.commandStatus(&code))
            return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    } else {
        const uint8_t target = static_cast<uint8_t>(type - 1 + kUpdateTargetOfCurve1);
        if (!sendPacket(*m_usbSend, packet::update(target, 0, kToneCurveSize), &code) || !reader.commandStatus(&code))
            return finishResult(0, rResult, ZYLUSB_USB_ERROR);
        // One piece: the curve is smaller than the 4096-byte data limit.
        if (!m_usbSend->SendData(data, kToneCurveSize, nullptr, &code))
            return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    }
    // No reply is read after the curve bytes, so success means only that they were sent.
    setResult(rResult, ZYLUSB_SUCCESS);
    return 1;
}

// Three exchanges in order: Get Status for the optional tone-curve byte, Read Tone Curve for the
// byte count, then the curve blocks into values, which must hold 1536 bytes.
int PrinterLink::getPrinterToneCurve(uint8_t type, uint8_t *values, uint8_t *value, uint16_t *rResult)
{
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) return finishResult(0, rResult, hold.code());
    if (type != 1 && type != 2) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (values == nullptr) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (!m_usbSend || !m_usbRecv) return finishResult(0, rResult, ZYLUSB_USB_ERROR);

    ResponseReader reader(*m_usbRecv);
    uint16_t code = 0;
    uint8_t whole[kReplyBufferSize] = {};
    uint32_t wholeLength = 0;
    if (!sendPacket(*m_usbSend, packet::simple(Command::CMD_GET_STATUS), &code) ||
        !reader.WholeResponse(whole, sizeof(whole), &wholeLength, &code))
        return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    // Payload offset 40 is whole-reply byte 50; a reply too short to reach it leaves the zeroed
    // buffer's 0 there.
    if (value != nullptr) *value = whole[status_reply::at(status_reply::kToneCurveByte)];

    uint16_t count = 0;
    if (!sendPacket(*m_usbSend, packet::readToneCurve(type), &code) || !reader.ToneCurveSize(&count, &code))
        return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    // Refusing counts above 1536 before any block is read keeps every write within values.
    if (count > kToneCurveSize) return finishResult(0, rResult, ZYLUSB_USB_ERROR);

    if (!readToneCurveBlocks(*m_usbRecv, count, values, &code)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    setResult(rResult, ZYLUSB_SUCCESS);
    return 1;
}

}  // namespace zyl
