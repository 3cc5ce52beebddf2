// The page sequence of the print job: image format, copies, page start
// with the job number and the Print Command, image data, page end.

#include <cstring>
#include <new>

#include "print/print_job.h"
#include "transport/printer_link.h"
#include "transport/result.h"
#include "log/log.h"
#include "platform/platform.h"
#include "print/color_matching.h"
#include "print/file_access.h"
#include "print/image_pipeline.h"
#include "print/page_writer.h"
#include "print/paper_table.h"
#include "print/printer_info_tags.h"
#include "transport/command_packets.h"
#include "transport/printer_mutex.h"
#include "transport/response_reader.h"
#include "transport/status_reply.h"
#include "transport/usb_send.h"

namespace zyl {

namespace {

// imageformat accepts image sides only from 1 to this value.
constexpr uint16_t kMaxImageSide = 4096;
constexpr uint16_t kMaxCopies = 999;
// A pageID of this value makes cancelCopies cancel the jobs in both slots.
constexpr uint16_t kAllJobs = 0xFFFF;
// Job status buffer size; startpage uses a literal 18-byte buffer of the same size.
constexpr uint32_t kJobStatusSize = 18;

// Adapter for the assembler's block writer: context must be the UsbSend that startpage installs,
// m_link.send().
int sendBlock(void *context, const uint8_t *bytes, uint32_t length, uint32_t *rWritten, uint16_t *rResult)
{
    return static_cast<UsbSend *>(context)->SendData(bytes, length, rWritten, rResult);
}

int matchColors(void *context, uint8_t *pixels, uint32_t width, uint32_t lines)
{
    auto *job = static_cast<PrintJob *>(context);
    ColorMatching *colors = job->colorMatching();
    // Without a ColorMatching object the pixels stay unchanged and 0 is returned; otherwise
    // matching writes back into the same buffer.
    if (colors == nullptr) return 0;
    return colors->match(job->state().m_tColorMatch, pixels, width, lines, pixels);
}

// The pipeline's sender: the calling thread's object takes the bytes into
// its line assembler; a thread without a slot cannot print (1501).
int sendToSlotAssembler(void *context, const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    // The job comes from the thread lookup, not from context itself, so each thread's data goes to
    // its own job's assembler.
    PrintJob *job = static_cast<PrintJob *>(context)->threadJob();
    if (job == nullptr || job->imagePipeline() == nullptr) {
        if (size) *size = 0;
        return finishResult(0, rResult, ZYLUSB_NO_THREAD_SLOT);
    }
    return job->imagePipeline()->assembler().assemble(data, size, rResult);
}

// Ends the pipeline's page and gives back the printer's mutex it held; a
// handle the page adopted from a printer that went away is closed too.
void endPageHold(ImagePipeline &pipeline)
{
    bool adopted = false;
    // closePage yields nullptr when no page holds a mutex, which makes calling this on a closed
    // page a no-op.
    if (platform::NamedMutex *mutex = pipeline.closePage(&adopted)) {
        platform::releaseNamedMutex(mutex);
        if (adopted) platform::closeNamedMutex(mutex);
    }
}

int statusAfterFailure(void *context, uint16_t *rResult)
{
    // Adapter that lets PageWriter query printer status after a failed send; context is this job's
    // PrinterLink.
    return static_cast<PrinterLink *>(context)->status(rResult);
}

}  // namespace

PrintJob::PrintJob(DeviceState &state, PrinterLink &link, ThreadJobLookup lookup)
    : m_state(state), m_link(link), m_threadJob(lookup)
{}

PrintJob::~PrintJob() = default;

// Creates only the members still missing, so repeated calls are harmless. ColorMatching needs a
// FileAccess, so it is made only after that exists. On false, any members already made are kept.
bool PrintJob::create()
{
    if (!m_fileAccess) m_fileAccess.reset(new (std::nothrow) FileAccess);
    if (!m_imagePipeline) m_imagePipeline.reset(new (std::nothrow) ImagePipeline(m_state));
    if (!m_colorMatching && m_fileAccess) m_colorMatching.reset(new (std::nothrow) ColorMatching(*m_fileAccess));
    return m_fileAccess && m_imagePipeline && m_colorMatching;
}

void PrintJob::destroy()
{
    // The pipeline goes first and ColorMatching before the FileAccess it was built on.
    m_imagePipeline.reset();
    m_colorMatching.reset();
    m_fileAccess.reset();
}

int PrintJob::imageformat(uint16_t format, uint16_t ncomp, uint16_t depth, uint16_t width, uint16_t height,
                          uint16_t *rResult)
{
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    // Accepts only formats 3 and 4 with three 8-bit components; on failure no state changes.
    if ((format != 3 && format != 4) || ncomp != 3 || depth != 8)
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    m_state.imageFormat = format;
    m_state.components = ncomp;
    m_state.imageWidth = width;
    m_state.imageHeight = height;
    // In two-image mode, each call discards the old buffer and allocates a fresh zeroed one. If
    // that allocation fails, the new format and size are already stored.
    if (m_state.cutMode == kTwoImageCutMode) {
        delete[] m_state.twoImageBuffer;
        m_state.twoImageFill = 0;
        m_state.twoImageBuffer = new (std::nothrow) uint8_t[kTwoImageBufferSize]();
        if (m_state.twoImageBuffer == nullptr) return finishResult(0, rResult, ZYLUSB_MEMORY_FULL);
    }
    return finishResult(1, rResult, 0);
}

int PrintJob::copies(uint16_t copies, uint16_t *rResult)
{
    if (copies < 1 || copies > kMaxCopies) return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    m_state.copies = copies;
    return finishResult(1, rResult, 0);
}

// Order: take the printer mutex, end any open page, validate, read status, match the paper, pick
// the job number, run the busy test, and send the Print Command. Only after all of that are the
// callbacks installed and the mutex handed to the open page. Every failure after the wait releases
// the mutex through fail.
int PrintJob::startpage(uint16_t *pageID, uint16_t *rResult)
{
    if (pageID) *pageID = 0;
    platform::NamedMutex *mutex = nullptr;
    uint16_t code = 0;
    if (!doWaitObject(m_state, &mutex, &code)) return finishResult(0, rResult, code);
    if (!m_imagePipeline || !m_link.send() || !m_link.recv()) {
        platform::releaseNamedMutex(mutex);
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    }
    ImagePipeline &pipeline = *m_imagePipeline;
    // A page still open is ended here, so that its hold on the mutex is
    // given back and every wait stays matched by one release.
    endPageHold(pipeline);
    // Cleared first, so a startpage that fails leaves no paper in effect.
    m_state.currentPaper = nullptr;

    auto fail = [&](uint16_t failure) {
        platform::releaseNamedMutex(mutex);
        return finishResult(0, rResult, failure);
    };

    DeviceState &s = m_state;
    // The page counters are reset before validation, even when startpage then fails.
    s.rowCounter = 0;
    s.m_tData.imageBytesDone = 0;
    s.m_tData.bytesMoved = 0;
    s.twoImageFill = 0;
    if (s.copies < 1 || s.copies > kMaxCopies || (s.imageFormat != 3 && s.imageFormat != 4) || s.components != 3)
        return fail(ZYLUSB_PARAMETER_ERROR);
    if (!m_link.status(&code)) return fail(code);

    const uint8_t *entry = s.selectedPaperEntry;
    // The entry is little-endian: media code in byte 0, width in bytes 1 and 2, height in 3 and 4,
    // cut mode in byte 6. Example: bytes 1 and 2 of 0x00, 0x05 give a width of 1280.
    const uint16_t entryWidth = static_cast<uint16_t>(entry[1] | entry[2] << 8);
    const uint16_t entryHeight = static_cast<uint16_t>(entry[3] | entry[4] << 8);
    if (!s.paperSelected || entryWidth != s.imageWidth || entryHeight != s.imageHeight)
        return fail(ZYLUSB_PARAMETER_ERROR);
    const PaperRecord *paper = findPaper(entry[0], s.imageHeight, s.imageWidth, entry[6]);
    if (paper == nullptr) return fail(ZYLUSB_PARAMETER_ERROR);
    // The uint32_t factor keeps the product unsigned. Example: a print width of 1280, 3 components
    // and 1800 lines give 6912000 bytes.
    s.m_tData.pageTotal = paper->printWidth * uint32_t(s.components) * paper->printHeight;

    uint8_t jobs[18] = {};
    uint32_t jobsLength = sizeof jobs;
    if (!getPrinterInfo(PINFTAG_JOBSTATUS, jobs, &jobsLength)) return fail(ZYLUSB_USB_ERROR);
    // The job numbers are bytes 0 and 2 of the job status, the two slots that cancelCopies also
    // reads.
    const uint8_t job = nextJobNumber(jobs[0], jobs[2]);
    writeLogFormat("m_tData.m_wPageID = %d ", job);
    // Page ID layout: the high byte is the selected printer and the low byte the job number;
    // cancelCopies splits it the same way.
    s.m_tData.m_wPageID = static_cast<uint16_t>(job + s.m_bySelectPrinter * 256);
    if (pageID) *pageID = s.m_tData.m_wPageID;

    pipeline.assembler().reset();

    // Busy test: both job slots taken means the printer cannot take a page.
    // Without an answer the Print Command is not sent.
    if (!sendPacket(*m_link.send(), packet::simple(Command::CMD_GET_STATUS), &code))
        return fail(codeOr(code, ZYLUSB_USB_ERROR));
    uint8_t reply[kReplyBufferSize] = {};
    uint32_t replyLength = 0;
    // The same reader later takes the Print Command's status.
    ResponseReader reader(*m_link.recv());
    if (!reader.WholeResponse(reply, sizeof reply, &replyLength, &code)) {
        writeLogLine(kLogResult, "Zylusb::startpage", 0, code);
        return fail(foldUsbError(code));
    }
    if (status_reply::bothJobSlotsBusy(reply)) return fail(ZYLUSB_BUSY);

    const Packet print = packet::print(s.m_tData.m_wPageID, s.copies, paper->printWidth, paper->printHeight,
                                       static_cast<uint8_t>(paper->mediaCode), static_cast<uint8_t>(s.printMode),
                                       static_cast<uint8_t>(paper->cutMode));
    if (!sendPacket(*m_link.send(), print, &code)) return fail(codeOr(code, ZYLUSB_USB_ERROR));
    if (!reader.commandStatus(&code)) return fail(code);

    // Set only once the printer has accepted the Print Command.
    s.currentPaper = paper;
    pipeline.assembler().setBlockWriter(&sendBlock, m_link.send());
    pipeline.setMatcher(&matchColors, this);
    pipeline.setSender(&sendToSlotAssembler, this);
    pipeline.chooseStage();
    // From here the open page owns the mutex; endpage or the next startpage gives it back through
    // endPageHold.
    pipeline.openPage(mutex);
    return finishResult(1, rResult, 0);
}

int PrintJob::write(const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    // Data is accepted only between a successful startpage and endpage.
    if (!m_imagePipeline || !m_imagePipeline->pageOpen()) {
        if (size) *size = 0;
        return finishResult(0, rResult, ZYLUSB_PARAMETER_ERROR);
    }
    // A new PageWriter is made for each call; all page state lives in m_state and the pipeline.
    PageWriter writer(m_state, *m_imagePipeline, &statusAfterFailure, &m_link);
    return writer.write(data, size, rResult);
}

int PrintJob::endpage(uint16_t *rResult)
{
    // An incomplete page is completed with white lines while the mutex is
    // still held, so the printer's data phase ends and its next command is
    // read as one; the caller learns the page was incomplete (1006).
    int ok = 1;
    uint16_t code = 0;
    // Without an open page and a paper, ok stays 1 and code 0, so endpage on a closed page
    // succeeds.
    if (m_imagePipeline && m_imagePipeline->pageOpen() && m_state.currentPaper != nullptr)
        ok = m_imagePipeline->assembler().finishPage(&code);
    // Copies return to 1 after every page, so the next page prints once unless copies is called
    // again.
    m_state.copies = 1;
    if (m_state.currentPaper != nullptr && m_state.currentPaper->cutMode == kTwoImageCutMode) m_state.twoImageFill = 0;
    m_state.currentPaper = nullptr;
    if (m_imagePipeline) endPageHold(*m_imagePipeline);
    return finishResult(ok, rResult, code);
}

// Cancels the copies still to print of one page of the selected printer, or
// of every job the printer holds (0xFFFF).
int PrintJob::cancelCopies(uint16_t pageID, uint16_t *rResult)
{
    // Nothing is sent to the printer unless the hold was acquired.
    PrinterMutexHold hold(m_state);
    if (!hold.acquired()) {
        setResult(rResult, hold.code());
        return 0;
    }
    uint8_t jobs[kJobStatusSize] = {};
    uint32_t length = kJobStatusSize;
    if (!getPrinterInfo(PINFTAG_JOBSTATUS, jobs, &length)) {
        setResult(rResult, ZYLUSB_USB_ERROR);
        return 0;
    }
    const uint8_t slotJobs[2] = {jobs[0], jobs[2]};
    uint16_t code = ZYLUSB_SUCCESS;
    int ok = 1;
    // Cancels the job of each slot in turn, stopping at the first failed exchange.
    if (pageID == kAllJobs) {
        for (uint8_t job : slotJobs) {
            ok = m_link.exchangeAck(packet::cancelPrintJob(job), &code);
            if (!ok) break;
        }
    } else if ((pageID >> 8) != m_state.m_bySelectPrinter) {
        code = ZYLUSB_BUSY;
        ok = 0;
    } else {
        const uint8_t job = static_cast<uint8_t>(pageID & 0xFF);
        // A job in neither slot sends nothing and returns success.
        for (uint8_t held : slotJobs) {
            if (held != job) continue;
            ok = m_link.exchangeAck(packet::cancelPrintJob(job), &code);
            break;
        }
    }
    setResult(rResult, code);
    return ok;
}

}  // namespace zyl
