// Maintenance operations of the maintenance part: self-diagnosis, error-log
// reset, EEPROM access, the printer's debug log, raw commands and data, and
// the malformed-command probe.

#include <algorithm>
#include <cstring>

#include "maint/maintenance.h"
#include "transport/printer_link.h"
#include "transport/result.h"
#include "transport/command_packets.h"
#include "transport/eeprom_items.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

namespace {

constexpr uint16_t kDiagnosisRunning = ZYLUSB_BUSY_STATE_FIRST + 5;  // decoded printer state: self-diagnosis busy

constexpr uint32_t kDiagnosisResultSize = 40;
constexpr uint32_t kEepromReadSize = 260;
constexpr uint32_t kRawPieceSize = 4096;
constexpr uint32_t kAnswerSize = 512;
constexpr uint32_t kDebugTextSize = 260;  // assembly buffer
constexpr uint32_t kDebugTextMax = 255;   // text delivered, counted in 8 bits

// Self-diagnosis argument rules by diagnosis number: the largest first and
// second argument (0: not checked); the smallest checked value is 1.
struct DiagnosisRule {
    bool known;
    uint8_t firstMax;
    uint8_t secondMax;
};
constexpr DiagnosisRule kDiagnosisRules[] = {
    /* 0 */ {false, 0, 0},
    /* 1 */ {true, 0, 0},  // arguments sent as 0
    /* 2 */ {true, 7, 0},
    /* 3 */ {true, 2, 5},
    /* 4 */ {true, 3, 3},
    /* 5 */ {true, 3, 2},
    /* 6 */ {true, 7, 0},
    /* 7 */ {true, 13, 0},
};
constexpr uint8_t kDiagnosisWithoutArguments = 1;

bool argumentFits(uint8_t value, uint8_t max)
{
    return max == 0 || (value >= 1 && value <= max);
}

bool diagnosisAllowed(uint8_t number, uint8_t first, uint8_t second)
{
    if (number >= std::size(kDiagnosisRules) || !kDiagnosisRules[number].known) return false;
    const DiagnosisRule &rule = kDiagnosisRules[number];
    return argumentFits(first, rule.firstMax) && argumentFits(second, rule.secondMax);
}

bool hasTransfers(const Maintenance &z)
{
    return z.link().send() && z.link().recv();
}

// Sends a packet with the worker write and reads its acknowledgement.
int sendAndAcknowledge(Maintenance &z, const Packet &p, uint16_t *rCode)
{
    if (!sendPacket(*z.link().send(), p, rCode)) return 0;
    return ResponseReader(*z.link().recv()).commandStatus(rCode);
}

}  // namespace

int Maintenance::resetErrHistory(uint16_t *rResult)
{
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    uint16_t code = ZYLUSB_SUCCESS;
    const int ok = sendAndAcknowledge(*this, packet::simple(Command::CMD_RESET_ERROR_LOG), &code);
    setResult(rResult, code);
    return ok;
}

int Maintenance::setEeprom(uint32_t index, const uint8_t *data, uint32_t size, uint16_t *rResult)
{
    if (findEepromItem(index) == nullptr) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if ((size & 0xFF) != 0 && data == nullptr) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);

    // The permission's outcome is not used: the write reports for itself.
    uint16_t ignored = ZYLUSB_SUCCESS;
    sendAndAcknowledge(*this, packet::maintenancePermission(index), &ignored);

    uint16_t code = ZYLUSB_SUCCESS;
    const int ok = sendAndAcknowledge(*this, packet::setEepromItem(index, data, size & 0xFF), &code);
    setResult(rResult, code);
    return ok;
}

int Maintenance::getEeprom(uint32_t index, uint8_t *data, uint16_t *rResult)
{
    if (data == nullptr) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    uint16_t code = ZYLUSB_SUCCESS;
    if (!sendPacket(*m_link.send(), packet::getEepromItem(index), &code)) return finishResult(0, rResult, code);

    // The whole buffer goes to the caller, zeros where nothing arrived.
    uint8_t answer[kEepromReadSize] = {};
    uint32_t length = 0;
    const int ok = ResponseReader(*m_link.recv()).ResponseData(answer, sizeof answer, &length, &code);
    std::memcpy(data, answer, sizeof answer);
    setResult(rResult, code);
    return ok;
}

int Maintenance::executiveDiagnostic(uint32_t numberArg, uint32_t firstArg, uint32_t secondArg, uint16_t *rResult)
{
    const uint8_t number = static_cast<uint8_t>(numberArg);
    uint8_t first = static_cast<uint8_t>(firstArg);
    uint8_t second = static_cast<uint8_t>(secondArg);
    if (!diagnosisAllowed(number, first, second)) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (number == kDiagnosisWithoutArguments) first = second = 0;
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);

    uint16_t code = ZYLUSB_SUCCESS;
    const int ok = sendAndAcknowledge(*this, packet::selfDiagnosis(number, first, second), &code);
    setResult(rResult, code);
    return ok;
}

int Maintenance::getDiagnostic(uint8_t *data, uint32_t *rLen, uint16_t *rResult)
{
    if (data == nullptr) {
        // A size query.
        if (rLen != nullptr) *rLen = kDiagnosisResultSize;
        setResult(rResult, ZYLUSB_SUCCESS);
        return 0;
    }
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    uint16_t code = ZYLUSB_SUCCESS;
    if (!sendPacket(*m_link.send(), packet::simple(Command::CMD_GET_DIAGNOSIS_RESULTS), &code))
        return finishResult(0, rResult, code);

    uint8_t answer[kAnswerSize] = {};
    uint32_t length = 0;
    const int ok = ResponseReader(*m_link.recv()).ResponseData(answer, sizeof answer, &length, &code);
    if (ok || code == kDiagnosisRunning) {
        // At most the 40 result bytes; a null rLen asks for all of them.
        uint32_t wanted = rLen != nullptr ? *rLen : kDiagnosisResultSize;
        wanted = std::min(wanted, kDiagnosisResultSize);
        if (rLen != nullptr) *rLen = wanted;
        std::memcpy(data, answer, wanted);
        if (!ok) return finishResult(0, rResult, ZYLUSB_SELF_DIAGNOSIS_RUNNING);
        setResult(rResult, ZYLUSB_SUCCESS);
        return 1;
    }
    return finishResult(0, rResult, code);
}

int Maintenance::commandDiagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint8_t *data,
                                   uint16_t *rResult)
{
    if (data == nullptr) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    uint16_t code = ZYLUSB_SUCCESS;
    const Packet p = packet::selfDiagnosis(static_cast<uint8_t>(number), static_cast<uint8_t>(firstArg),
                                           static_cast<uint8_t>(secondArg));
    if (!sendPacket(*m_link.send(), p, &code)) return finishResult(0, rResult, code);
    // The answer's payload, at most what one transfer holds.
    uint32_t length = 0;
    const int ok = ResponseReader(*m_link.recv()).ResponseData(data, kAnswerSize, &length, &code);
    setResult(rResult, code);
    return ok;
}

int Maintenance::debugLog(uint8_t *data, uint16_t *rResult)
{
    setResult(rResult, ZYLUSB_SUCCESS);
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    PrinterMutexHold hold(m_link.state());
    if (!hold.acquired()) return finishResult(0, rResult, hold.code());

    // The printer sends its log unasked, as blocks on the answer pipe, until
    // a block ends with a zero byte. The text keeps its first 255 bytes;
    // later blocks are still read so the pipe is left clean.
    uint8_t text[kDebugTextSize] = {};
    uint32_t length = 0;
    int ok = 0;
    uint16_t code = ZYLUSB_SUCCESS;
    for (;;) {
        uint8_t block[kAnswerSize];
        uint32_t payload = 0;
        ok = m_link.recv()->ReceiveLogBlock(block, sizeof block, &payload, &code);
        if (!ok) break;
        const uint32_t room = kDebugTextMax - length;
        const uint32_t take = std::min(payload, room);
        std::memcpy(text + length, block, take);
        length += take;
        // An empty block has no last byte to look at: it ends the log too, so
        // the loop never waits on a printer that has nothing more to send.
        if (payload == 0 || block[payload - 1] == 0) break;
    }
    if (data != nullptr) std::memcpy(data, text, length);
    setResult(rResult, code);
    return ok;
}

int Maintenance::sendRawData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult)
{
    if (rSize == nullptr || (*rSize != 0 && data == nullptr)) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    const uint32_t total = *rSize;
    if (total == 0) return 0;  // nothing to send: false, no code
    uint32_t sent = 0;
    while (sent != total) {
        const uint32_t piece = std::min(kRawPieceSize, total - sent);
        uint16_t code = ZYLUSB_SUCCESS;
        if (!m_link.send()->SendData(data + sent, piece, nullptr, &code))
            return finishResult(0, rResult, ZYLUSB_USB_ERROR);
        sent += piece;
    }
    setResult(rResult, ZYLUSB_SUCCESS);
    return 1;
}

int Maintenance::sendCommand(const uint8_t *data, uint32_t size, uint8_t *answer, uint32_t *rLen, uint16_t *rResult)
{
    if ((size != 0 && data == nullptr) || answer == nullptr) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    uint16_t code = ZYLUSB_SUCCESS;
    if (!m_link.send()->SendDirect(data, size, nullptr, &code)) return finishResult(0, rResult, code);
    uint32_t length = 0;
    const int ok = m_link.recv()->ReceiveDirect(answer, kAnswerSize, &length, &code);
    if (rLen != nullptr) *rLen = length;
    setResult(rResult, code);
    return ok;
}

int Maintenance::undefineCommand(uint16_t *rResult)
{
    if (!hasTransfers(*this)) return finishResult(0, rResult, ZYLUSB_USB_ERROR);
    PrinterMutexHold hold(m_link.state());
    if (!hold.acquired()) return finishResult(0, rResult, hold.code());
    uint16_t code = ZYLUSB_SUCCESS;
    int ok = sendPacket(*m_link.send(), packet::undefinedProbe(), &code);
    if (ok) {
        // The answer only matters to the log.
        uint8_t answer[kAnswerSize];
        uint32_t length = 0;
        ok = m_link.recv()->Receive(answer, sizeof answer, &length, &code);
    }
    setResult(rResult, code);
    return ok;
}

}  // namespace zyl
