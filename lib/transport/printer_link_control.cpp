// Printer control operations of the link: status of the selected
// printer and of a list of printers, LED and reset.

#include <cstring>

#include "transport/printer_table.h"
#include "transport/printer_link.h"
#include "transport/result.h"
#include "log/log.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {
namespace {

// Reset argument resetPrinter sends; resetPrinter2 passes the caller's own.
constexpr uint8_t kResetPrinter = 3;
// End marker of the ids list given to statusAll.
constexpr uint8_t kEndOfList = 0xFF;

bool hasDevice(uint8_t id)
{
    return id < kMaxPrinters && printerTable().entries[id].deviceHandle != -1;
}

// The body shared by the LED and reset operations: a status check that must
// find the printer reachable, then the command and its acknowledgement.
int checkedCommand(PrinterLink &z, const Packet &p, uint16_t *rResult)
{
    // The mutex stays held from the status check through the command's acknowledgement.
    PrinterMutexHold hold(z.state());
    if (!hold.acquired()) {
        setResult(rResult, hold.code());
        return 0;
    }
    uint16_t code = 0;
    z.status(&code);
    // Any other code lets the command go ahead, since status's return value is ignored.
    if (code == ZYLUSB_NOT_RECOGNIZED || isUsbErrorCode(code)) {
        setResult(rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    // A failed acknowledgement is reported as ZYLUSB_USB_ERROR whatever code the reply carried.
    if (!z.exchangeAck(p, &code)) {
        setResult(rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    setResult(rResult, ZYLUSB_SUCCESS);
    return 1;
}

}  // namespace

int PrinterLink::status(uint16_t *rResult)
{
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) {
        setResult(rResult, hold.code());
        return 0;
    }
    // Missing workers leave this initial ZYLUSB_USB_ERROR as the result.
    uint16_t code = ZYLUSB_USB_ERROR;
    int ok = 0;
    if (m_usbSend && m_usbRecv && sendPacket(*m_usbSend, packet::simple(Command::CMD_GET_STATUS), &code)) {
        ResponseReader reader(*m_usbRecv);
        ok = reader.Status(&code);
    }
    writeLogLine(kLogResult, "Zylusb::status", 0, code);
    // Every USB-error code reaches the caller as the single ZYLUSB_USB_ERROR; the log line above
    // keeps the original.
    if (isUsbErrorCode(code)) code = ZYLUSB_USB_ERROR;
    setResult(rResult, code);
    return ok;
}

int PrinterLink::statusAll(const uint8_t *ids, uint16_t *results)
{
    if (ids == nullptr || results == nullptr) return 0;
    // Selection and pipes are swapped per listed printer because status uses the selected one;
    // they are restored from the remembered entry only when remembered indexes the table.
    const uint8_t remembered = m_state.m_bySelectPrinter;
    intptr_t rememberedWrite = -1;
    intptr_t rememberedRead = -1;
    if (remembered < kMaxPrinters) {
        rememberedWrite = printerTable().entries[remembered].writePipe;
        rememberedRead = printerTable().entries[remembered].readPipe;
    }
    int anyReady = 0;
    for (int i = 0; i < kMaxPrinters && ids[i] != kEndOfList; ++i) {
        const uint8_t id = ids[i];
        // An id without a device gets ZYLUSB_NOT_RECOGNIZED and no transfer.
        uint16_t code = ZYLUSB_NOT_RECOGNIZED;
        if (hasDevice(id)) {
            m_state.m_bySelectPrinter = id;
            m_state.m_hHandleWrite = printerTable().entries[id].writePipe;
            m_state.m_hHandleRead = printerTable().entries[id].readPipe;
            status(&code);
        }
        // results[i] pairs with ids[i], so results needs one slot per id before the end marker.
        results[i] = code;
        // One ready printer is enough for a return of 1.
        if (code == ZYLUSB_SUCCESS) anyReady = 1;
    }
    if (remembered < kMaxPrinters) {
        m_state.m_bySelectPrinter = remembered;
        m_state.m_hHandleWrite = rememberedWrite;
        m_state.m_hHandleRead = rememberedRead;
    }
    return anyReady;
}

int PrinterLink::blinkLED(uint16_t *rResult)
{
    return checkedCommand(*this, packet::simple(Command::CMD_FLASH_LED), rResult);
}

int PrinterLink::resetPrinter(uint16_t *rResult)
{
    return checkedCommand(*this, packet::reset(kResetPrinter), rResult);
}

int PrinterLink::resetPrinter2(uint8_t type, uint16_t *rResult)
{
    return checkedCommand(*this, packet::reset(type), rResult);
}

}  // namespace zyl
