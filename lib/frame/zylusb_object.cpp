// The Zylusb object: construction, one-time initialisation, open, open for
// download, close and destruction of the object and its parts.

#include "frame/zylusb_object.h"

#include <cstring>
#include <new>

#include "frame/device_loader.h"
#include <zylusb.h>
#include "frame/model_table.h"
#include "frame/process_state.h"
#include "print/color_matching.h"
#include "transport/pipe_health.h"
#include "transport/result.h"

namespace zyl {

namespace {

// Makes a T only when the slot is empty, with non-throwing new, so a failed allocation leaves the
// slot null. It returns whether the slot holds an object afterwards, so a second call after a
// success makes nothing and returns true.
template <typename T, typename... Args>
bool create(std::unique_ptr<T> &slot, Args &&...args)
{
    if (!slot) slot.reset(new (std::nothrow) T(std::forward<Args>(args)...));
    return static_cast<bool>(slot);
}

// The print job of the calling thread's object: the image pipeline hands
// page data to it.
PrintJob *callingThreadJob()
{
    const int slot = findThreadSlot();
    // Null when the calling thread has no slot or its slot holds no object.
    Zylusb *object = slot >= 0 ? processState().objects[slot].load() : nullptr;
    return object != nullptr ? &object->job() : nullptr;
}

// Null on failure instead of throwing; allocateBuffers turns that into 0.
uint8_t *allocate(uint32_t size)
{
    return new (std::nothrow) uint8_t[size];
}

}  // namespace

// m_state is declared before the three parts, so it is already built when they take their
// references to it; m_job also receives m_link.
Zylusb::Zylusb() : m_link(m_state), m_job(m_state, m_link, &callingThreadJob), m_maint(m_link) {}

Zylusb::~Zylusb()
{
    // Frees only the buffers held in the device state; unloading the libraries and destroying the
    // parts happen in close.
    freeBuffers();
}

void Zylusb::initialise()
{
    // Only the first call resets the state; later opens keep it, including these tables.
    if (m_initialized == 1) return;
    m_state = DeviceState{};
    // Each of the 3 channels starts with identity pre and post tables: entry i holds i, so
    // preTables[1][200] is 200.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) m_state.preTables[c][i] = m_state.postTables[c][i] = static_cast<uint8_t>(i);
    m_initialized = 1;
}

int Zylusb::createParts()
{
    // Stops at the first failing step. The device loader and model table slots are skipped when
    // already filled, so a later open makes only what is still missing.
    return m_link.create() && m_job.create() && create(m_deviceLoader) && create(m_modelTable);
}

int Zylusb::allocateBuffers()
{
    DeviceState &s = m_state;
    // Each buffer is made only when absent, so a reopen keeps the existing ones and their fill
    // counts. A failure returns 0 and leaves the earlier buffers for freeBuffers.
    if (s.lineBuffer == nullptr && (s.lineBuffer = allocate(kLineBufferSize)) == nullptr) return 0;
    if (s.stagingBuffer == nullptr) {
        if ((s.stagingBuffer = allocate(kStagingBufferSize)) == nullptr) return 0;
        s.stagingFill = 0;
    }
    if (s.outputBlock == nullptr) {
        if ((s.outputBlock = allocate(kOutputBlockSize)) == nullptr) return 0;
        s.outputCapacity = kOutputBlockSize;
        s.outputFree = kOutputBlockSize;
    }
    if (s.blankLine == nullptr) {
        if ((s.blankLine = allocate(kBlankLineSize)) == nullptr) return 0;
        std::memset(s.blankLine, 0xFF, kBlankLineSize);
    }
    return 1;
}

void Zylusb::freeBuffers()
{
    DeviceState &s = m_state;
    // Every pointer is nulled and its counters zeroed, so freeBuffers can run in close and again
    // in the destructor. twoImageBuffer is freed here though allocateBuffers never makes it.
    delete[] s.twoImageBuffer;
    s.twoImageBuffer = nullptr;
    delete[] s.lineBuffer;
    s.lineBuffer = nullptr;
    delete[] s.stagingBuffer;
    s.stagingBuffer = nullptr;
    s.stagingFill = 0;
    delete[] s.outputBlock;
    s.outputBlock = nullptr;
    s.outputCapacity = 0;
    s.outputFree = 0;
    delete[] s.blankLine;
    s.blankLine = nullptr;
}

int Zylusb::open(uint16_t *rResult)
{
    PrinterTable &table = printerTable();
    // While the table is not ready it is reset with 0xFF here, and with 0x00 only after the
    // libraries and buffers are in place, just before the listing.
    if (table.ready == 0) table.reset(0xFF);
    initialise();
    if (!createParts()) {
        // No step undoes earlier ones on failure; what was made stays until close.
        setResult(rResult, ZYLUSB_MEMORY_FULL);
        return 0;
    }
    // Every open drops the colour setup and binds the colour library anew.
    m_job.colorMatching()->unload(m_state.colorMatch);
    ColorMatching::clear(m_state.colorMatch);
    if (!m_deviceLoader->load(m_state.usbCtrl)) {
        setResult(rResult, ZYLUSB_CANNOT_LOAD_DEVICE_LIBRARY);
        return 0;
    }
    // A download open skips the colour library, and since it was unloaded just before, colour
    // matching stays unloaded.
    if (m_download != 1 && !m_job.colorMatching()->load(m_state.colorMatch)) {
        setResult(rResult, ZYLUSB_CANNOT_LOAD_COLOR_LIBRARY);
        return 0;
    }
    if (!allocateBuffers()) {
        setResult(rResult, ZYLUSB_MEMORY_FULL);
        return 0;
    }
    if (table.ready == 0) {
        table.reset(0x00);
        uint8_t ids[kMaxPrinters];
        const uint16_t count = zylusb_listupPrinter(ids);
        // close walks only this many table entries, taken from openedCount after the listing.
        m_state.probeLimit = m_state.openedCount;
        if (count == 0) {
            setResult(rResult, ZYLUSB_CANNOT_OPEN_PORT);
            return 0;
        }
        if (count == kListingError) {
            setResult(rResult, ZYLUSB_USB_ERROR);
            return 0;
        }
        // Set only after a listing found printers, so a failed open lists again next time.
        table.ready = 1;
    }
    if (m_firstSelected == 0) {
        uint16_t ignored = 0;
        // Printer 0 is selected once per open cycle; its result is discarded, so a failed
        // selection does not fail the open.
        selectPrinter(0, &ignored);
        m_firstSelected = 1;
    }
    setResult(rResult, 0);
    return 1;
}

int Zylusb::openDownload(int32_t downloadParam, uint16_t *rResult)
{
    m_downloadParam = downloadParam;
    // Set only for the span of open, so open skips the colour library; the download objects are
    // made only after success.
    m_download = 1;
    const int result = open(rResult);
    if (result) m_maint.createForDownload();
    m_download = 0;
    if (!result) m_downloadParam = -1;
    return result;
}

void Zylusb::close()
{
    PrinterTable &table = printerTable();
    PipeHealth &ps = pipeHealth();
    DeviceBinding &usb = m_state.usbCtrl;
    // probeLimit capped at kMaxPrinters; with probeLimit 3 only entries 0 to 2 are touched.
    const int limit = m_state.probeLimit < kMaxPrinters ? m_state.probeLimit : kMaxPrinters;

    for (int i = 0; i < limit; ++i) {
        PrinterEntry &e = table.entries[i];
        if (e.mutex == nullptr) continue;
        platform::releaseNamedMutex(e.mutex);
        platform::closeNamedMutex(e.mutex);
        e.mutex = nullptr;
        std::memset(e.serialNo, 0, sizeof e.serialNo);
        std::memset(e.label, 0, sizeof e.label);
    }

    freeBuffers();

    for (int i = 0; i < limit; ++i) {
        PrinterEntry &e = table.entries[i];
        if (e.deviceHandle != -1) {
            // The library is called only while it is loaded, but handles go back to -1 either way,
            // so the table reads empty afterwards.
            if (usb.loaded) usb.QorUsb_Close(e.deviceHandle);
            e.deviceHandle = -1;
            e.kind = 0;
            std::memset(e.serialNo, 0, sizeof e.serialNo);
            std::memset(e.label, 0, sizeof e.label);
        }
        if (e.writePipe != -1) {
            // A pipe flagged dead by pipe health is only forgotten, not closed through the
            // library.
            if (ps.writePipeDead.load() == 0 && usb.loaded) usb.QorUsb_ClosePipe(e.writePipe);
            e.writePipe = -1;
        }
        if (e.readPipe != -1) {
            if (ps.readPipeDead.load() == 0 && usb.loaded) usb.QorUsb_ClosePipe(e.readPipe);
            e.readPipe = -1;
        }
    }
    // The next open then resets and lists the table again and selects printer 0 again.
    table.ready = 0;
    m_firstSelected = 0;
    m_state.writeHandle = -1;
    m_state.readHandle = -1;

    // Null when the parts were never created; the loader unloads usbCtrl before deleteParts
    // destroys it.
    if (ColorMatching *colors = m_job.colorMatching()) colors->unload(m_state.colorMatch);
    if (m_deviceLoader) m_deviceLoader->unload(m_state.usbCtrl);

    deleteParts();
    m_downloadParam = -1;
}

void Zylusb::deleteParts()
{
    // The download refers to the link's workers: it goes first.
    m_maint.destroy();
    m_job.destroy();
    // m_job was built over m_link, so the link goes after it; the loader and model table are made
    // anew by the next open.
    m_link.destroy();
    m_deviceLoader.reset();
    m_modelTable.reset();
}

}  // namespace zyl
