// The nineteen command tests of the maintenance part: each puts one command on
// the wire with the caller's arguments and reads one transfer back without
// decoding it; the log records both. All but test 9 hold the selected
// printer's mutex for the exchange.

#include "maint/maintenance.h"
#include "transport/printer_link.h"
#include "transport/result.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

namespace {

// Buffer size for the one answer transfer each test reads. The answer is stored only briefly and
// never decoded.
constexpr uint32_t kAnswerSize = 512;

// Hold wraps the exchange in a PrinterMutexHold on the link state; None sends without it, which
// only test 9 does.
enum class Mutex : uint8_t { Hold, None };
// Worker sends through sendPacket; Direct passes the packet's raw bytes and length to SendDirect,
// which only test 16 uses.
enum class Write : uint8_t { Worker, Direct };

// A packet with a nonzero refused field is never sent: its refused value becomes the code and 0 is
// returned. Otherwise one send is followed by one receive, whose return value is the result.
int exchange(Maintenance &z, const Packet &p, Write write, uint16_t *rCode)
{
    int ok = 0;
    if (p.refused != 0) {
        *rCode = p.refused;
    } else if (write == Write::Direct) {
        ok = z.link().send()->SendDirect(p.bytes, p.length, nullptr, rCode);
    } else {
        ok = sendPacket(*z.link().send(), p, rCode);
    }
    // A failed send skips the read, so the send's code is the one reported.
    if (!ok) return 0;
    uint8_t answer[kAnswerSize];
    uint32_t length = 0;
    // The answer bytes and length are dropped; only ReceiveDirect's return value and code reach
    // the caller.
    return z.link().recv()->ReceiveDirect(answer, sizeof answer, &length, rCode);
}

// Both defaults (Hold, Worker) apply to every test except 9 and 16. The code from exchange is
// stored through setResult whether the exchange succeeded or not.
int runTest(Maintenance &z, const Packet &p, uint16_t *rResult, Mutex mutex = Mutex::Hold, Write write = Write::Worker)
{
    // exchange dereferences both transfer objects, so either one missing ends the test before
    // anything is sent.
    if (!z.link().send() || !z.link().recv()) {
        setResult(rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    uint16_t code = ZYLUSB_SUCCESS;
    int ok = 0;
    if (mutex == Mutex::Hold) {
        // The hold lives until the end of this block, so the mutex covers both the send and the
        // read of the answer.
        PrinterMutexHold hold(z.link().state());
        // When the mutex is not acquired, nothing is sent and the hold's own code is reported.
        if (!hold.acquired()) {
            setResult(rResult, hold.code());
            return 0;
        }
        ok = exchange(z, p, write, &code);
    } else {
        ok = exchange(z, p, write, &code);
    }
    setResult(rResult, code);
    return ok;
}

// Arguments are cut to their low bits, not range-checked: for example, jobNumber 0x1234 goes out
// as 0x34, and u16(0x12345) gives 0x2345.
uint8_t u8(uint32_t v)
{
    return static_cast<uint8_t>(v & 0xFF);
}
uint16_t u16(uint32_t v)
{
    return static_cast<uint16_t>(v & 0xFFFF);
}

}  // namespace

int Maintenance::commandTest1(uint16_t *rResult)
{
    return runTest(*this, packet::simple(Command::CMD_FLASH_LED), rResult);
}

int Maintenance::commandTest2(uint32_t jobNumber, uint16_t *rResult)
{
    return runTest(*this, packet::cancelPrintJob(u8(jobNumber)), rResult);
}

int Maintenance::commandTest3(uint32_t resetValue, uint16_t *rResult)
{
    return runTest(*this, packet::reset(u8(resetValue)), rResult);
}

int Maintenance::commandTest4(uint32_t toneCurveType, uint16_t *rResult)
{
    return runTest(*this, packet::readToneCurve(u8(toneCurveType)), rResult);
}

int Maintenance::commandTest5(uint32_t value, uint16_t *rResult)
{
    return runTest(*this, packet::operationButton(u8(value)), rResult);
}

int Maintenance::commandTest6(uint16_t *rResult)
{
    return runTest(*this, packet::simple(Command::CMD_GET_STATUS), rResult);
}

int Maintenance::commandTest7(uint16_t *rResult)
{
    return runTest(*this, packet::simple(Command::CMD_GET_MEDIA_INFO), rResult);
}

int Maintenance::commandTest8(uint16_t *rResult)
{
    return runTest(*this, packet::simple(Command::CMD_GET_MODEL_NAME), rResult);
}

int Maintenance::commandTest9(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint16_t *rResult)
{
    // Test 9 sends without the mutex. Its three arguments are only truncated to 8 bits and are not
    // checked against any per-number rules.
    return runTest(*this, packet::selfDiagnosis(u8(number), u8(firstArg), u8(secondArg)), rResult, Mutex::None);
}

int Maintenance::commandTest10(uint16_t *rResult)
{
    return runTest(*this, packet::simple(Command::CMD_GET_DIAGNOSIS_RESULTS), rResult);
}

int Maintenance::commandTest11(uint32_t component, uint16_t *rResult)
{
    return runTest(*this, packet::firmwareInfo(u8(component)), rResult);
}

int Maintenance::commandTest12(uint32_t address, uint32_t size, uint16_t *rResult)
{
    return runTest(*this, packet::getEepromAt(u8(address), u8(size)), rResult);
}

int Maintenance::commandTest13(uint32_t address, uint32_t size, const uint8_t *data, uint16_t *rResult)
{
    // Null data is refused only when the low byte of size is nonzero. A size of 256 becomes 0
    // here, so null data passes.
    if (data == nullptr && u8(size) != 0) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    return runTest(*this, packet::setEepromAt(u8(address), u8(size), data), rResult);
}

int Maintenance::commandTest14(uint32_t subCommand, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    // Offset and length are cut to 16 bits here, while test 17 passes its offset and length to
    // packet::update at full width.
    return runTest(*this, packet::usbFirmwareDownload(u8(subCommand), u16(startOffset), u16(length)), rResult);
}

int Maintenance::commandTest15(uint32_t itemIndex, uint16_t *rResult)
{
    // itemIndex goes to the packet builder as is, without truncation.
    return runTest(*this, packet::maintenancePermission(itemIndex), rResult);
}

int Maintenance::commandTest16(uint32_t pageID, uint32_t copies, uint32_t printWidth, uint32_t printLength,
                               uint32_t mediaCode, uint32_t printSetting, uint32_t cutMode, uint16_t *rResult)
{
    const Packet p = packet::print(u16(pageID), u16(copies), u16(printWidth), u16(printLength), u8(mediaCode),
                                   u8(printSetting), u8(cutMode));
    return runTest(*this, p, rResult, Mutex::Hold, Write::Direct);
}

int Maintenance::commandTest17(uint32_t target, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    return runTest(*this, packet::update(u8(target), startOffset, length), rResult);
}

int Maintenance::commandTest18(uint16_t *rResult)
{
    return runTest(*this, packet::simple(Command::CMD_GET_UNIQUE_STRING), rResult);
}

int Maintenance::commandTest19(const uint8_t *string, uint32_t length, uint16_t *rResult)
{
    // A null string is refused even when length is zero, unlike the size rule in test 13.
    if (string == nullptr) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    return runTest(*this, packet::setUniqueString(string, u8(length)), rResult);
}

}  // namespace zyl
