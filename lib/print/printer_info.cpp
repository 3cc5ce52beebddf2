// Printer information of the Zylusb object: reading a tag's block from the
// printer and setting a tag (paper selection, print mode, unique string,
// operation button).

#include <cstring>

#include "frame/zylusb.h"
#include "print/paper_table.h"
#include "print/printer_info_tags.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"

namespace zyl {

namespace {

constexpr uint16_t kCodePaperNotAvailable = 2301;
// Fits readBlock's largest block, ENGID: one count byte plus 7 records of 38 bytes, 267 in all.
constexpr uint32_t kLargestBlock = 267;
constexpr uint32_t kEepromDataItem = 5;

// Stores code through rResult when one is given and passes ok through, so each return reports in a
// single expression.
int report(int ok, uint16_t code, uint16_t *rResult)
{
    if (rResult)
        *rResult = code;
    return ok;
}

// Sends a command and reads its payload.
bool exchangeData(Zylusb &z, const Packet &p, uint8_t *payload, uint32_t *rLength)
{
    uint16_t code = 0;
    // A missing send or receive channel fails without sending; the reply's own code is dropped,
    // leaving only success or failure.
    if (!z.m_pUsbSend || !z.m_pUsbRecv || !sendPacket(*z.m_pUsbSend, p, &code))
        return false;
    ResponseReader reader(*z.m_pUsbRecv);
    return reader.ResponseData(payload, kReplyBufferSize, rLength, &code) != 0;
}

// Sends Get Status and reads the whole response.
bool exchangeStatus(Zylusb &z, uint8_t *response, uint32_t *rLength)
{
    uint16_t code = 0;
    if (!z.m_pUsbSend || !z.m_pUsbRecv || !sendPacket(*z.m_pUsbSend, packet::simple(Command::CMD_GET_STATUS), &code))
        return false;
    ResponseReader reader(*z.m_pUsbRecv);
    return reader.WholeResponse(response, kReplyBufferSize, rLength, &code) != 0;
}

// Reads the tag's block from the printer.
bool readBlock(Zylusb &z, uint16_t tag, uint8_t *block)
{
    uint8_t reply[kReplyBufferSize] = {};
    uint32_t length = 0;
    switch (tag) {
    case PINFTAG_PAPER:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_MEDIA_INFO), reply, &length))
            return false;
        buildPaperList(reply, length, block);
        return true;
    case PINFTAG_MODEL:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_MODEL_NAME), reply, &length))
            return false;
        buildModelBlock(reply, length, block);
        return true;
    case PINFTAG_ENGID:
        block[0] = kFirmwareComponents;
        // Seven Firmware Info exchanges fill the record slots; component c lands at 1 + 38 × (c -
        // 1), so component 3 starts at byte 77, and one failed exchange fails the whole block.
        for (uint32_t c = 1; c <= kFirmwareComponents; ++c) {
            if (!exchangeData(z, packet::firmwareInfo(static_cast<uint8_t>(c)), reply, &length))
                return false;
            copyPayloadBlock(reply, length, block + 1 + kFirmwareRecordSize * (c - 1), kFirmwareRecordSize);
        }
        return true;
    case PINFTAG_STATUS:
    case PINFTAG_ERRCODE:
    case PINFTAG_JOBSTATUS: {
        if (!exchangeStatus(z, reply, &length))
            return false;
        const uint8_t *payload = reply + kResponseHeaderSize;
        // A response no longer than the header means an empty payload, not a wrapped length.
        const uint32_t payloadLength = length > kResponseHeaderSize ? length - kResponseHeaderSize : 0;
        // Only ERRCODE gets the whole response, since its builder reads bytes 2, 3 and 7 counted
        // from the start.
        if (tag == PINFTAG_STATUS)
            buildStatusBlock(payload, payloadLength, block);
        else if (tag == PINFTAG_ERRCODE)
            buildErrorCodeBlock(reply, length, block);
        else
            buildJobStatusBlock(payload, payloadLength, z.m_state.m_bySelectPrinter, block);
        return true;
    }
    case PINFTAG_UNIQUESTR:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_UNIQUE_STRING), reply, &length))
            return false;
        // findTag is non-null here because readBlock is reached only after getPrinterInfo has
        // found the tag.
        copyPayloadBlock(reply, length, block, findTag(tag)->getSize);
        return true;
    case PINFTAG_EEPDATA:
        if (!exchangeData(z, packet::getEepromItem(kEepromDataItem), reply, &length))
            return false;
        copyPayloadBlock(reply, length, block, findTag(tag)->getSize);
        return true;
    case PINFTAG_ERRLOG:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_ERROR_LOG), reply, &length))
            return false;
        copyPayloadBlock(reply, length, block, findTag(tag)->getSize);
        return true;
    default:
        return false;
    }
}

// memcpy reads the two bytes without needing alignment, in host byte order.
uint16_t read16(const void *data)
{
    uint16_t v = 0;
    std::memcpy(&v, data, sizeof v);
    return v;
}

} // namespace

int Zylusb::getPrinterInfo(uint16_t tagNumber, void *buffer, uint32_t *rLen)
{
    // A null rLen returns 0 at once, even for a size query.
    if (rLen == nullptr)
        return 0;
    PrinterMutexHold hold(m_state);
    if (!hold.acquired())
        return 0;

    uint16_t code = 0;
    // Status comes first: a not-recognized or USB error code fails the read before any tag command
    // is sent.
    status(&code);
    bool ok = false;
    const TagInfo *tag = findTag(tagNumber);
    if (code == kCodeNotRecognized || isUsbErrorCode(code)) {
        ok = false;
    } else if (tag == nullptr || tag->getSize == 0) {
        ok = false;
    } else if (buffer == nullptr) {
        *rLen = tag->getSize;
        // A null buffer asks only for the size: *rLen gets the get size and the printer is not
        // asked.
        ok = true;
    } else {
        uint8_t block[kLargestBlock] = {};
        ok = readBlock(*this, tagNumber, block);
        if (ok) {
            // Copies min(*rLen, get size): asking 100 bytes of the 24-byte status block returns 24
            // and sets *rLen to 24.
            if (*rLen > tag->getSize)
                *rLen = tag->getSize;
            std::memcpy(buffer, block, *rLen);
        }
    }
    if (!ok)
        *rLen = 0;
    return ok ? 1 : 0;
}

int Zylusb::setPrinterInfo(uint16_t tagNumber, const void *data, uint32_t *rLen, uint16_t *rResult)
{
    PrinterMutexHold hold(m_state);
    if (!hold.acquired())
        return report(0, hold.code(), rResult);

    const TagInfo *tag = findTag(tagNumber);
    const TagSet set = tag ? tag->set : TagSet::None;
    uint16_t code = 0;
    switch (set) {
    case TagSet::Paper: {
        // Only this failure keeps an earlier paper selection; every later failure clears it.
        if (!status(&code))
            return report(0, code, rResult);
        // From here on a failure leaves no paper selected.
        m_state.paperSelected = 0;
        if (data == nullptr || rLen == nullptr || *rLen < kPaperEntrySize)
            return report(0, kCodeParameterError, rResult);
        const auto *entry = static_cast<const uint8_t *>(data);
        uint8_t list[256] = {};
        uint32_t length = sizeof list;
        // The paper list is fetched again through getPrinterInfo, whose copy is cut to the list's
        // get size, and the entry must appear in it; a failed fetch also reports paper not
        // available.
        if (!getPrinterInfo(PINFTAG_PAPER, list, &length) || !paperListOffers(list, length, entry))
            return report(0, kCodePaperNotAvailable, rResult);
        // The cut mode comes from entry byte 6, and the first 8 entry bytes are kept as the
        // selection.
        m_state.cutMode = entry[6];
        std::memcpy(m_state.selectedPaperEntry, entry, 8);
        m_state.paperSelected = 1;
        return report(1, 0, rResult);
    }
    case TagSet::PrintMode: {
        // Null data counts as 0, which the 1 to 3 range refuses.
        const uint16_t mode = data ? read16(data) : 0;
        if (mode < 1 || mode > 3)
            return report(0, kCodeParameterError, rResult);
        m_state.printMode = mode;
        return report(1, 0, rResult);
    }
    case TagSet::UniqueString: {
        // *rLen gives the string length, which must be 1 to kMaxUniqueStringLength.
        if (data == nullptr || rLen == nullptr || *rLen < 1 || *rLen > kMaxUniqueStringLength)
            return report(0, kCodeParameterError, rResult);
        // A missing channel or a failed send reports the send's code, or the USB error code when
        // none was set.
        if (!m_pUsbSend || !m_pUsbRecv ||
            !sendPacket(*m_pUsbSend, packet::setUniqueString(static_cast<const uint8_t *>(data), *rLen), &code))
            return report(0, code ? code : kCodeUsbError, rResult);
        ResponseReader reader(*m_pUsbRecv);
        // The printer's command-status reply gives the final result and code.
        const int ok = reader.CommandStatus(&code);
        return report(ok, code, rResult);
    }
    case TagSet::OperationButton: {
        // Null data becomes 2, outside the accepted 0 or 1, so it is refused.
        const uint16_t value = data ? read16(data) : 2;
        if (value > 1)
            return report(0, kCodeParameterError, rResult);
        if (!m_pUsbSend || !m_pUsbRecv ||
            !sendPacket(*m_pUsbSend, packet::operationButton(static_cast<uint8_t>(value)), &code))
            return report(0, code ? code : kCodeUsbError, rResult);
        ResponseReader reader(*m_pUsbRecv);
        const int ok = reader.CommandStatus(&code);
        return report(ok, code, rResult);
    }
    case TagSet::EepromData:
        // The EEPROM data tag is read-only here: it names the printer's serial
        // number, which an application must not rewrite, and the unique
        // string is written only through its own tag.
    case TagSet::None:
    default:
        // EEPROM data falls through to here, as do tags with no set kind and unknown numbers.
        return report(0, kCodeParameterError, rResult);
    }
}

} // namespace zyl
