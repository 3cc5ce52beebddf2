// Printer information of the print job: reading a tag's block from the
// printer and setting a tag (paper selection, print mode, unique string,
// operation button).

#include <cstring>

#include "print/print_job.h"
#include "transport/printer_link.h"
#include "transport/result.h"
#include "print/paper_table.h"
#include "print/printer_info_tags.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"

namespace zyl {

namespace {

// Sized by the ENGID get size; readBlock's ENGID case writes one count byte plus 7 records of 38
// bytes, 267 in all.
constexpr uint32_t kLargestBlock = ZYLUSB_INFO_SIZE_ENGID;
constexpr uint32_t kEepromDataItem = 5;

// Sends a command and reads its payload.
bool exchangeData(PrintJob &z, const Packet &p, uint8_t *payload, uint32_t *rLength)
{
    // The reply's result code is dropped, so callers see only success or failure.
    uint16_t code = 0;
    return z.link().exchangeData(p, payload, kReplyBufferSize, rLength, &code) != 0;
}

// Sends Get Status and reads the whole response.
bool exchangeStatus(PrintJob &z, uint8_t *response, uint32_t *rLength)
{
    uint16_t code = 0;
    return z.link().exchangeStatusReply(response, kReplyBufferSize, rLength, &code) != 0;
}

// Reads the tag's block from the printer.
bool readBlock(PrintJob &z, uint16_t tag, uint8_t *block)
{
    uint8_t reply[kReplyBufferSize] = {};
    uint32_t length = 0;
    switch (tag) {
    case PINFTAG_PAPER:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_MEDIA_INFO), reply, &length)) return false;
        buildPaperList(reply, length, block);
        return true;
    case PINFTAG_MODEL:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_MODEL_NAME), reply, &length)) return false;
        buildModelBlock(reply, length, block);
        return true;
    case PINFTAG_ENGID:
        // ENGID takes seven Firmware Info exchanges, components 1 to 7; component c lands at 1 +
        // 38 × (c - 1), so component 3 starts at byte 77, and one failed exchange fails the whole
        // block.
        block[0] = kFirmwareComponents;
        for (uint32_t c = 1; c <= kFirmwareComponents; ++c) {
            if (!exchangeData(z, packet::firmwareInfo(static_cast<uint8_t>(c)), reply, &length)) return false;
            copyPayloadBlock(reply, length, block + 1 + kFirmwareRecordSize * (c - 1), kFirmwareRecordSize);
        }
        return true;
    case PINFTAG_STATUS:
    case PINFTAG_ERRCODE:
    case PINFTAG_JOBSTATUS: {
        if (!exchangeStatus(z, reply, &length)) return false;
        const uint8_t *payload = reply + kReplyHeaderSize;
        // A reply no longer than the header gives an empty payload rather than a wrapped length.
        const uint32_t payloadLength = length > kReplyHeaderSize ? length - kReplyHeaderSize : 0;
        // ERRCODE gets the whole response because its builder reads bytes 2, 3 and 7 from the
        // start; the other two get only the payload.
        if (tag == PINFTAG_STATUS)
            buildStatusBlock(payload, payloadLength, block);
        else if (tag == PINFTAG_ERRCODE)
            buildErrorCodeBlock(reply, length, block);
        else
            buildJobStatusBlock(payload, payloadLength, z.state().selectedPrinter, block);
        return true;
    }
    case PINFTAG_UNIQUESTR:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_UNIQUE_STRING), reply, &length)) return false;
        // findTag cannot return null here, since readBlock is reached only after getPrinterInfo
        // has found the tag.
        copyPayloadBlock(reply, length, block, findTag(tag)->getSize);
        return true;
    case PINFTAG_EEPDATA:
        if (!exchangeData(z, packet::getEepromItem(kEepromDataItem), reply, &length)) return false;
        copyPayloadBlock(reply, length, block, findTag(tag)->getSize);
        return true;
    case PINFTAG_ERRLOG:
        if (!exchangeData(z, packet::simple(Command::CMD_GET_ERROR_LOG), reply, &length)) return false;
        copyPayloadBlock(reply, length, block, findTag(tag)->getSize);
        return true;
    default:
        return false;
    }
}

// Reads two bytes in host byte order through memcpy, so data need not be aligned.
uint16_t read16(const void *data)
{
    uint16_t v = 0;
    std::memcpy(&v, data, sizeof v);
    return v;
}

}  // namespace

int PrintJob::getPrinterInfo(uint16_t tagNumber, void *buffer, uint32_t *rLen)
{
    // rLen is required even for a size query; without it 0 is returned at once.
    if (rLen == nullptr) return 0;
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) return 0;

    uint16_t code = 0;
    // The link's status is queried first; a not-recognized or USB error code fails the call before
    // any tag command is sent.
    m_link.status(&code);
    bool ok = false;
    const TagInfo *tag = findTag(tagNumber);
    if (code == ZYLUSB_NOT_RECOGNIZED || isUsbErrorCode(code)) {
        ok = false;
    } else if (tag == nullptr || tag->getSize == 0) {
        ok = false;
    } else if (buffer == nullptr) {
        *rLen = tag->getSize;
        // A null buffer is a size query: *rLen receives the tag's get size and nothing is sent to
        // the printer.
        ok = true;
    } else {
        uint8_t block[kLargestBlock] = {};
        ok = readBlock(*this, tagNumber, block);
        if (ok) {
            // At most the get size is copied: asking 100 bytes of a 24-byte status block copies 24
            // and reports 24, while a smaller *rLen copies only that many leading bytes.
            if (*rLen > tag->getSize) *rLen = tag->getSize;
            std::memcpy(buffer, block, *rLen);
        }
    }
    if (!ok) *rLen = 0;
    return ok ? 1 : 0;
}

int PrintJob::setPrinterInfo(uint16_t tagNumber, const void *data, uint32_t *rLen, uint16_t *rResult)
{
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) return finishResult(0, rResult, hold.code());

    const TagInfo *tag = findTag(tagNumber);
    const TagSet set = tag ? tag->set : TagSet::None;
    uint16_t code = 0;
    switch (set) {
    case TagSet::Paper: {
        // A failed status query here keeps an earlier paper selection; every failure after it
        // clears the selection.
        if (!m_link.status(&code)) return finishResult(0, rResult, code);
        // From here on a failure leaves no paper selected.
        m_state.paperSelected = 0;
        if (data == nullptr || rLen == nullptr || *rLen < kPaperEntrySize)
            return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
        const auto *entry = static_cast<const uint8_t *>(data);
        uint8_t list[256] = {};
        uint32_t length = sizeof list;
        // The current paper list is read through getPrinterInfo, which cuts the copy to the list's
        // get size, and the entry is accepted only if the list offers it; a failed read also
        // counts as not available.
        if (!getPrinterInfo(PINFTAG_PAPER, list, &length) || !paperListOffers(list, length, entry))
            return finishResult(0, rResult, ZYLUSB_PAPER_NOT_AVAILABLE);
        // Byte 6 of the entry becomes the cut mode, and its first 8 bytes are kept as the
        // selection.
        m_state.cutMode = entry[6];
        std::memcpy(m_state.selectedPaperEntry, entry, 8);
        m_state.paperSelected = 1;
        return finishResult(1, rResult, 0);
    }
    case TagSet::PrintMode: {
        // Null data reads as mode 0 and is refused; only 1, 2 and 3 are stored.
        const uint16_t mode = data ? read16(data) : 0;
        if (mode < 1 || mode > 3) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
        m_state.printMode = mode;
        return finishResult(1, rResult, 0);
    }
    case TagSet::UniqueString: {
        if (data == nullptr || rLen == nullptr || *rLen < 1 || *rLen > kMaxUniqueStringLength)
            return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
        // A missing send or receive channel, or a failed send, reports the send's code, or the USB
        // error code when the send left none.
        if (!m_link.send() || !m_link.recv() ||
            !sendPacket(*m_link.send(), packet::setUniqueString(static_cast<const uint8_t *>(data), *rLen), &code))
            return finishResult(0, rResult, codeOr(code, ZYLUSB_USB_ERROR));
        ResponseReader reader(*m_link.recv());
        const int ok = reader.commandStatus(&code);
        return finishResult(ok, rResult, code);
    }
    case TagSet::OperationButton: {
        // Null data reads as 2 and is refused; only 0 and 1 are sent.
        const uint16_t value = data ? read16(data) : 2;
        if (value > 1) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
        if (!m_link.send() || !m_link.recv() ||
            !sendPacket(*m_link.send(), packet::operationButton(static_cast<uint8_t>(value)), &code))
            return finishResult(0, rResult, codeOr(code, ZYLUSB_USB_ERROR));
        ResponseReader reader(*m_link.recv());
        const int ok = reader.commandStatus(&code);
        return finishResult(ok, rResult, code);
    }
    case TagSet::EepromData:
        // The EEPROM data tag is read-only here: it names the printer's serial
        // number, which an application must not rewrite, and the unique
        // string is written only through its own tag.
    case TagSet::None:
    default:
        // EEPROM data, tags without a set kind and unknown numbers all end here with a parameter
        // error.
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    }
}

}  // namespace zyl
