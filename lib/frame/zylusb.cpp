// The Zylusb object: construction, one-time initialisation, open, open for
// download, close and destruction.

#include "frame/zylusb.h"

#include <cstring>
#include <new>

#include "frame/device_loader.h"
#include "frame/model_table.h"
#include "frame/printer_table.h"
#include "frame/process_state.h"
#include "maint/firmware_download.h"
#include "maint/mot_reader.h"
#include "print/color_matching.h"
#include "print/file_access.h"
#include "print/image_pipeline.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"
#include <zylusb.h>

namespace zyl {

namespace {

// A null rResult means the caller wants no code, so nothing is stored.
void report(uint16_t *rResult, uint16_t code)
{
    if (rResult != nullptr)
        *rResult = code;
}

// Builds the object only when the slot is empty, so a reopen keeps existing objects; nothrow new
// turns a failed allocation into an empty slot and a false result.
template <typename T, typename... Args>
bool create(std::unique_ptr<T> &slot, Args &&...args)
{
    if (!slot)
        slot.reset(new (std::nothrow) T(std::forward<Args>(args)...));
    return static_cast<bool>(slot);
}

uint8_t *allocate(uint32_t size) { return new (std::nothrow) uint8_t[size]; }

}  // namespace

Zylusb::Zylusb() = default;

Zylusb::~Zylusb() { freeBuffers(); }

void Zylusb::initialise()
{
    // Runs once per object; later opens keep the state and any tables set since.
    if (m_bInitialized == 1)
        return;
    m_state = DeviceState{};
    // Every pre and post table starts as the identity, so preTables[1][200] is 200 and values pass
    // unchanged until other tables are set.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            m_state.preTables[c][i] = m_state.postTables[c][i] = static_cast<uint8_t>(i);
    m_bInitialized = 1;
}

int Zylusb::createSubObjects()
{
    // The && chain creates in this order and stops at the first failure, giving 0; ColorMatching
    // comes last because it is built on *m_pFileAccess.
    return create(m_pUsbSend, m_state) && create(m_pUsbRecv, m_state) && create(m_pFileAccess) &&
           create(m_pDeviceLoader) && create(m_pImagePipeline, m_state) && create(m_pModelTable) &&
           create(m_pColorMatching, *m_pFileAccess);
}

int Zylusb::allocateBuffers()
{
    // Each buffer is allocated only while null, so a reopen keeps buffers and their counters,
    // which are reset only with a fresh buffer; buffers allocated before a failure stay until
    // freeBuffers.
    DeviceState &s = m_state;
    if (s.lineBuffer == nullptr && (s.lineBuffer = allocate(kLineBufferSize)) == nullptr)
        return 0;
    if (s.stagingBuffer == nullptr) {
        if ((s.stagingBuffer = allocate(kStagingBufferSize)) == nullptr)
            return 0;
        s.stagingFill = 0;
    }
    if (s.outputBlock == nullptr) {
        if ((s.outputBlock = allocate(kOutputBlockSize)) == nullptr)
            return 0;
        s.outputCapacity = kOutputBlockSize;
        s.outputFree = kOutputBlockSize;
    }
    if (s.blankLine == nullptr) {
        if ((s.blankLine = allocate(kBlankLineSize)) == nullptr)
            return 0;
        std::memset(s.blankLine, 0xFF, kBlankLineSize);
    }
    return 1;
}

void Zylusb::freeBuffers()
{
    // Nulling each pointer and zeroing its counters means a second call deletes only null pointers
    // and the next open allocates anew.
    DeviceState &s = m_state;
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
    // A table that is not ready is reset with 0xFF first and with 0x00 just before the listing.
    if (table.ready == 0)
        table.reset(0xFF);
    initialise();
    if (!createSubObjects()) {
        report(rResult, kCodeMemoryFull);
        return 0;
    }
    // Every open drops the colour setup and binds the colour library anew.
    m_pColorMatching->unload(m_state.m_tColorMatch);
    ColorMatching::clear(m_state.m_tColorMatch);
    if (!m_pDeviceLoader->load(m_state.m_tUsbCtrl)) {
        report(rResult, kCodeCannotLoadDeviceLibrary);
        return 0;
    }
    // openDownload sets m_bDownload, so a download open never loads the colour library.
    if (m_bDownload != 1 && !m_pColorMatching->load(m_state.m_tColorMatch)) {
        report(rResult, kCodeCannotLoadColorLibrary);
        return 0;
    }
    if (!allocateBuffers()) {
        report(rResult, kCodeMemoryFull);
        return 0;
    }
    // Only the first open after the table was reset lists printers; the probe limit becomes the
    // number of devices opened, which close walks later. Failures leave the table not ready.
    if (table.ready == 0) {
        table.reset(0x00);
        uint8_t ids[kMaxPrinters];
        const uint16_t count = zylusb_listupPrinter(ids);
        m_state.m_wProbeLimit = m_state.m_wOpenedCount;
        if (count == 0) {
            report(rResult, kCodeCannotOpenPort);
            return 0;
        }
        if (count == kListingError) {
            report(rResult, kCodeUsbError);
            return 0;
        }
        table.ready = 1;
    }
    // Printer 0 is selected once per close; its result is dropped, so no printer attached does not
    // fail the open.
    if (m_bFirstSelected == 0) {
        uint16_t ignored = 0;
        selectPrinter(0, &ignored);
        m_bFirstSelected = 1;
    }
    report(rResult, 0);
    return 1;
}

int Zylusb::openDownload(int32_t downloadParam, uint16_t *rResult)
{
    // The flag is up only around the inner open; the parameter survives only a successful open.
    m_nDownloadParam = downloadParam;
    m_bDownload = 1;
    const int result = open(rResult);
    if (result) {
        if (m_pUsbSend && m_pUsbRecv)
            create(m_pFirmwareDownload, *m_pUsbSend, *m_pUsbRecv);
        create(m_pMotReader);
    }
    m_bDownload = 0;
    if (!result)
        m_nDownloadParam = -1;
    return result;
}

void Zylusb::close()
{
    PrinterTable &table = printerTable();
    ProcessState &ps = processState();
    DeviceBinding &usb = m_state.m_tUsbCtrl;
    const int limit = m_state.m_wProbeLimit < kMaxPrinters ? m_state.m_wProbeLimit : kMaxPrinters;

    for (int i = 0; i < limit; ++i) {
        PrinterEntry &e = table.entries[i];
        if (e.mutex == nullptr)
            continue;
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
            if (usb.loaded)
                usb.QorUsb_Close(e.deviceHandle);
            e.deviceHandle = -1;
            e.kind = 0;
            std::memset(e.serialNo, 0, sizeof e.serialNo);
            std::memset(e.label, 0, sizeof e.label);
        }
        if (e.writePipe != -1) {
            // A pipe is handed to the library only while its dead flag is 0 and the library is
            // loaded; the entry forgets it either way.
            if (ps.writePipeDead.load() == 0 && usb.loaded)
                usb.QorUsb_ClosePipe(e.writePipe);
            e.writePipe = -1;
        }
        if (e.readPipe != -1) {
            if (ps.readPipeDead.load() == 0 && usb.loaded)
                usb.QorUsb_ClosePipe(e.readPipe);
            e.readPipe = -1;
        }
    }
    // Clearing ready and m_bFirstSelected makes the next open list printers and select printer 0
    // again.
    table.ready = 0;
    m_bFirstSelected = 0;
    m_state.m_hHandleWrite = -1;
    m_state.m_hHandleRead = -1;

    // The libraries are unloaded through their sub-objects, so this must precede deleteSubObjects;
    // the null checks cover a close after a failed open.
    if (m_pColorMatching)
        m_pColorMatching->unload(m_state.m_tColorMatch);
    if (m_pDeviceLoader)
        m_pDeviceLoader->unload(m_state.m_tUsbCtrl);

    deleteSubObjects();
    m_nDownloadParam = -1;
}

void Zylusb::deleteSubObjects()
{
    // The download object refers to UsbSend and UsbRecv: it goes first.
    m_pFirmwareDownload.reset();
    m_pMotReader.reset();
    m_pImagePipeline.reset();
    m_pUsbSend.reset();
    m_pUsbRecv.reset();
    m_pColorMatching.reset();
    m_pDeviceLoader.reset();
    m_pFileAccess.reset();
    m_pModelTable.reset();
}

}  // namespace zyl
