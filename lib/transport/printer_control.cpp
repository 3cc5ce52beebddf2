// Printer control operations of the Zylusb object: status of the selected
// printer and of a list of printers, job cancelling, LED and reset.

#include <cstring>

#include "frame/printer_table.h"
#include "frame/zylusb.h"
#include "log/log.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {
namespace {

// Page id that makes cancelCopies cancel the job of each slot rather than one.
constexpr uint16_t kAllJobs = 0xFFFF;
constexpr uint16_t kJobStatusTag = 16;     // PINFTAG_JOBSTATUS
// Bytes asked for the job status; only bytes 0 and 2 are read, as the job numbers of the two
// slots.
constexpr uint32_t kJobStatusSize = 18;
constexpr uint8_t kResetPrinter = 3;
// statusAll stops at the first id equal to this, or after kMaxPrinters ids.
constexpr uint8_t kEndOfList = 0xFF;

void store(uint16_t *rResult, uint16_t code) {
    if (rResult != nullptr) *rResult = code;
}

// True only for an id inside the printer table whose entry's device handle is not -1.
bool hasDevice(uint8_t id) { return id < kMaxPrinters && printerTable().entries[id].deviceHandle != -1; }

// Sends a packet and reads its acknowledgement.
int exchangeAck(Zylusb &z, const Packet &p, uint16_t *rCode) {
    // Without workers nothing is sent; rCode must not be null, which holds for every caller here.
    if (!z.m_pUsbSend || !z.m_pUsbRecv) {
        *rCode = kCodeUsbError;
        return 0;
    }
    if (!sendPacket(*z.m_pUsbSend, p, rCode)) return 0;
    ResponseReader reader(*z.m_pUsbRecv);
    return reader.CommandStatus(rCode);
}

// The body shared by the LED and reset operations: a status check that must
// find the printer reachable, then the command and its acknowledgement.
int checkedCommand(Zylusb &z, const Packet &p, uint16_t *rResult) {
    PrinterMutexHold hold(z.m_state);
    if (!hold.acquired()) {
        store(rResult, hold.code());
        return 0;
    }
    uint16_t code = 0;
    z.status(&code);
    // Only an unrecognised printer or a USB-error code stops the command; status's return value is
    // ignored, so any other code, even from a failed status, lets it through.
    if (code == kCodeNotRecognized || isUsbErrorCode(code)) {
        store(rResult, kCodeUsbError);
        return 0;
    }
    if (!exchangeAck(z, p, &code)) {
        store(rResult, kCodeUsbError);
        return 0;
    }
    store(rResult, kCodeOk);
    return 1;
}

}  // namespace

int Zylusb::status(uint16_t *rResult) {
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) {
        store(rResult, hold.code());
        return 0;
    }
    // Stays kCodeUsbError when the workers are missing; otherwise sendPacket or the reader sets
    // it.
    uint16_t code = kCodeUsbError;
    int ok = 0;
    if (m_pUsbSend && m_pUsbRecv && sendPacket(*m_pUsbSend, packet::simple(Command::CMD_GET_STATUS), &code)) {
        ResponseReader reader(*m_pUsbRecv);
        ok = reader.Status(&code);
    }
    // The log gets the raw code before the USB-error codes are folded into one.
    writeLogLine(kLogResult, "Zylusb::status", 0, code);
    if (isUsbErrorCode(code)) code = kCodeUsbError;
    store(rResult, code);
    return ok;
}

int Zylusb::statusAll(const uint8_t *ids, uint16_t *results) {
    if (ids == nullptr || results == nullptr) return 0;
    // status works only on the selected printer, so each listed one is selected in turn. The
    // selection and its printer-table pipes are put back only when remembered indexes the table.
    const uint8_t remembered = m_state.m_bySelectPrinter;
    intptr_t rememberedWrite = -1;
    intptr_t rememberedRead = -1;
    if (remembered < kMaxPrinters) {
        rememberedWrite = printerTable().entries[remembered].writePipe;
        rememberedRead = printerTable().entries[remembered].readPipe;
    }
    int anyReady = 0;
    // results gets one code per id read, so it needs room for as many entries as ids holds before
    // its end marker.
    for (int i = 0; i < kMaxPrinters && ids[i] != kEndOfList; ++i) {
        const uint8_t id = ids[i];
        uint16_t code = kCodeNotRecognized;
        if (hasDevice(id)) {
            m_state.m_bySelectPrinter = id;
            m_state.m_hHandleWrite = printerTable().entries[id].writePipe;
            m_state.m_hHandleRead = printerTable().entries[id].readPipe;
            status(&code);
        }
        results[i] = code;
        if (code == kCodeOk) anyReady = 1;
    }
    if (remembered < kMaxPrinters) {
        m_state.m_bySelectPrinter = remembered;
        m_state.m_hHandleWrite = rememberedWrite;
        m_state.m_hHandleRead = rememberedRead;
    }
    return anyReady;
}

int Zylusb::cancelCopies(uint16_t pageID, uint16_t *rResult) {
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) {
        store(rResult, hold.code());
        return 0;
    }
    uint8_t jobs[kJobStatusSize] = {};
    uint32_t length = kJobStatusSize;
    if (!getPrinterInfo(kJobStatusTag, jobs, &length)) {
        store(rResult, kCodeUsbError);
        return 0;
    }
    const uint8_t slotJobs[2] = {jobs[0], jobs[2]};
    uint16_t code = kCodeOk;
    int ok = 1;
    if (pageID == kAllJobs) {
        for (uint8_t job : slotJobs) {
            // Each slot's job is cancelled in order; the first failed acknowledgement stops the
            // loop with its code.
            ok = exchangeAck(*this, packet::cancelPrintJob(job), &code);
            if (!ok) break;
        }
    } else if ((pageID >> 8) != m_state.m_bySelectPrinter) {
        code = kCodeBusy;
        ok = 0;
    } else {
        const uint8_t job = static_cast<uint8_t>(pageID & 0xFF);
        // A job held in neither slot sends nothing and still returns 1 with kCodeOk.
        for (uint8_t held : slotJobs) {
            if (held != job) continue;
            ok = exchangeAck(*this, packet::cancelPrintJob(job), &code);
            break;
        }
    }
    store(rResult, code);
    return ok;
}

int Zylusb::blinkLED(uint16_t *rResult) {
    return checkedCommand(*this, packet::simple(Command::CMD_FLASH_LED), rResult);
}

int Zylusb::resetPrinter(uint16_t *rResult) { return checkedCommand(*this, packet::reset(kResetPrinter), rResult); }

int Zylusb::resetPrinter2(uint8_t type, uint16_t *rResult) {
    return checkedCommand(*this, packet::reset(type), rResult);
}

}  // namespace zyl
