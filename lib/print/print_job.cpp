// The page sequence of the Zylusb object: image format, copies, page start
// with the job number and the Print Command, image data, page end.

#include <cstring>
#include <new>

#include "frame/process_state.h"
#include "frame/zylusb.h"
#include "log/log.h"
#include "platform/platform.h"
#include "print/color_matching.h"
#include "print/image_pipeline.h"
#include "print/page_writer.h"
#include "print/paper_table.h"
#include "print/printer_info_tags.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"
#include "transport/usb_send.h"

namespace zyl {

namespace {

constexpr uint16_t kMaxImageSide = 4096;
constexpr uint16_t kMaxCopies = 999;

int report(int ok, uint16_t code, uint16_t *rResult)
{
    if (rResult)
        *rResult = code;
    return ok;
}

int sendBlock(void *context, const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return static_cast<UsbSend *>(context)->SendData(bytes, length, rWritten, rResult);
}

int matchColors(void *context, uint8_t *pixels, uint32_t width, uint32_t lines)
{
    auto *z = static_cast<Zylusb *>(context);
    if (!z->m_pColorMatching)
        return 0;
    return z->m_pColorMatching->match(z->m_state.m_tColorMatch, pixels, width, lines, pixels);
}

// The pipeline's sender: the calling thread's object takes the bytes into
// its line assembler; a thread without a slot cannot print (1501).
int sendToSlotAssembler(void *, const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    const int slot = findThreadSlot();
    Zylusb *object = slot >= 0 ? processState().objects[slot].load() : nullptr;
    if (object == nullptr || !object->m_pImagePipeline) {
        if (size)
            *size = 0;
        return report(0, kCodeNoThreadSlot, rResult);
    }
    return object->m_pImagePipeline->assembler().assemble(data, size, rResult);
}

int statusAfterFailure(void *context, uint16_t *rResult)
{
    return static_cast<Zylusb *>(context)->status(rResult);
}

} // namespace

int Zylusb::imageformat(uint16_t format, uint16_t ncomp, uint16_t depth, uint16_t width, uint16_t height,
                        uint16_t *rResult)
{
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return report(0, kCodeParameterError, rResult);
    if ((format != 3 && format != 4) || ncomp != 3 || depth != 8)
        return report(0, kCodeParameterError, rResult);
    m_state.imageFormat = format;
    m_state.components = ncomp;
    m_state.imageWidth = width;
    m_state.imageHeight = height;
    if (m_state.cutMode == kTwoImageCutMode) {
        delete[] m_state.twoImageBuffer;
        m_state.twoImageFill = 0;
        m_state.twoImageBuffer = new (std::nothrow) uint8_t[kTwoImageBufferSize]();
        if (m_state.twoImageBuffer == nullptr)
            return report(0, kCodeMemoryFull, rResult);
    }
    return report(1, 0, rResult);
}

int Zylusb::copies(uint16_t copies, uint16_t *rResult)
{
    if (copies < 1 || copies > kMaxCopies)
        return report(0, kCodeParameterError, rResult);
    m_state.copies = copies;
    return report(1, 0, rResult);
}

int Zylusb::startpage(uint16_t *pageID, uint16_t *rResult)
{
    if (pageID)
        *pageID = 0;
    platform::NamedMutex *mutex = nullptr;
    uint16_t code = 0;
    if (!doWaitObject(m_state, &mutex, &code))
        return report(0, code, rResult);
    if (!m_pImagePipeline || !m_pUsbSend || !m_pUsbRecv) {
        platform::releaseNamedMutex(mutex);
        return report(0, kCodeParameterError, rResult);
    }
    ImagePipeline &pipeline = *m_pImagePipeline;
    // A page still open is ended here, so that its hold on the mutex is
    // given back and every wait stays matched by one release.
    if (platform::NamedMutex *previous = pipeline.closePage())
        platform::releaseNamedMutex(previous);
    m_state.currentPaper = nullptr;

    auto fail = [&](uint16_t failure) {
        platform::releaseNamedMutex(mutex);
        return report(0, failure, rResult);
    };

    DeviceState &s = m_state;
    s.rowCounter = 0;
    s.m_tData.imageBytesDone = 0;
    s.m_tData.bytesMoved = 0;
    s.twoImageFill = 0;
    if (s.copies < 1 || s.copies > kMaxCopies || (s.imageFormat != 3 && s.imageFormat != 4) || s.components != 3)
        return fail(kCodeParameterError);
    if (!status(&code))
        return fail(code);

    const uint8_t *entry = s.selectedPaperEntry;
    const uint16_t entryWidth = static_cast<uint16_t>(entry[1] | entry[2] << 8);
    const uint16_t entryHeight = static_cast<uint16_t>(entry[3] | entry[4] << 8);
    if (!s.paperSelected || entryWidth != s.imageWidth || entryHeight != s.imageHeight)
        return fail(kCodeParameterError);
    const PaperRecord *paper = findPaper(entry[0], s.imageHeight, s.imageWidth, entry[6]);
    if (paper == nullptr)
        return fail(kCodeParameterError);

    uint8_t jobs[18] = {};
    uint32_t jobsLength = sizeof jobs;
    if (!getPrinterInfo(PINFTAG_JOBSTATUS, jobs, &jobsLength))
        return fail(kCodeUsbError);
    const uint8_t job = nextJobNumber(jobs[0], jobs[2]);
    writeLogFormat("m_tData.m_wPageID = %d ", job);
    s.m_tData.m_wPageID = static_cast<uint16_t>(job + s.m_bySelectPrinter * 256);
    if (pageID)
        *pageID = s.m_tData.m_wPageID;

    pipeline.assembler().reset();

    // Busy test: both job slots taken means the printer cannot take a page.
    // Without an answer the Print Command is not sent.
    if (!sendPacket(*m_pUsbSend, packet::simple(Command::CMD_GET_STATUS), &code))
        return fail(code ? code : kCodeUsbError);
    uint8_t reply[kReplyBufferSize] = {};
    uint32_t replyLength = 0;
    ResponseReader reader(*m_pUsbRecv);
    if (!reader.WholeResponse(reply, sizeof reply, &replyLength, &code)) {
        writeLogLine(kLogResult, "Zylusb::startpage", 0, code);
        return fail(isUsbErrorCode(code) ? kCodeUsbError : code);
    }
    if (reply[kResponseHeaderSize + kJobSlotStateOffset1] != 0 && reply[kResponseHeaderSize + kJobSlotStateOffset2] != 0)
        return fail(kCodeBusy);

    const Packet print = packet::print(s.m_tData.m_wPageID, s.copies, paper->printWidth, paper->printHeight,
                                       static_cast<uint8_t>(paper->mediaCode), static_cast<uint8_t>(s.printMode),
                                       static_cast<uint8_t>(paper->cutMode));
    if (!sendPacket(*m_pUsbSend, print, &code))
        return fail(code ? code : kCodeUsbError);
    if (!reader.CommandStatus(&code))
        return fail(code);

    s.currentPaper = paper;
    pipeline.assembler().setBlockWriter(&sendBlock, m_pUsbSend.get());
    pipeline.setMatcher(&matchColors, this);
    pipeline.setSender(&sendToSlotAssembler, nullptr);
    pipeline.chooseStage();
    pipeline.openPage(mutex);
    return report(1, 0, rResult);
}

int Zylusb::write(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    if (!m_pImagePipeline || !m_pImagePipeline->pageOpen()) {
        if (size)
            *size = 0;
        return report(0, kCodeParameterError, rResult);
    }
    PageWriter writer(m_state, *m_pImagePipeline, &statusAfterFailure, this);
    return writer.write(data, size, rResult);
}

int Zylusb::endpage(uint16_t *rResult)
{
    m_state.copies = 1;
    if (m_state.currentPaper != nullptr && m_state.currentPaper->cutMode == kTwoImageCutMode)
        m_state.twoImageFill = 0;
    m_state.currentPaper = nullptr;
    if (m_pImagePipeline) {
        if (platform::NamedMutex *mutex = m_pImagePipeline->closePage())
            platform::releaseNamedMutex(mutex);
    }
    return report(1, 0, rResult);
}

} // namespace zyl
