// The Zylusb object's reactions to a device change, called by the
// device-watch thread (device_watch.cpp) under the global lock: forget a
// selected printer that was unplugged, close the listed printers that are
// gone.

#include <atomic>
#include <cstring>

#include "frame/process_state.h"
#include "frame/zylusb_object.h"
#include "log/log.h"
#include "platform/platform.h"
#include "print/image_pipeline.h"
#include "transport/pipe_health.h"
#include "transport/printer_table.h"

namespace zyl {

namespace {

// The table entry of the object's selected printer while it is listed and
// the device-access library is loaded; null otherwise.
PrinterEntry *selectedEntry(const DeviceState &s)
{
    const uint8_t id = s.selectedPrinter;
    if (id >= kMaxPrinters || !s.usbCtrl.loaded) return nullptr;
    PrinterEntry &e = printerTable().entries[id];
    return e.deviceHandle == -1 ? nullptr : &e;
}

// Drops the object's hold on one pipe. Several objects may hold the same
// pipe: only the one that finds it still in the table closes it, the others
// just forget it.
void closeHeldPipe(const DeviceBinding &usb, intptr_t &held, intptr_t &tablePipe, const std::atomic<int32_t> &dead)
{
    if (held == -1) return;
    if (dead.load() == 0 && tablePipe == held) {
        usb.QorUsb_ClosePipe(held);
        writeLogLine(kLogPlain, "[Zylusb::doPipeClose] ClosePipe...", 0, 0);
        tablePipe = -1;  // the table must not close it again
    }
    held = -1;
}

}  // namespace

void Zylusb::checkSelectedPrinter()
{
    const PrinterEntry *e = selectedEntry(m_state);
    if (e == nullptr) return;
    if (m_state.usbCtrl.QorUsb_CheckDevice(e->deviceHandle) == 0) {
        doPipeClose();
        m_state.selectedPrinter = kNoPrinter;
    }
}

void Zylusb::doPipeClose()
{
    PrinterEntry *e = selectedEntry(m_state);
    if (e == nullptr) return;
    PipeHealth &ps = pipeHealth();
    closeHeldPipe(m_state.usbCtrl, m_state.writeHandle, e->writePipe, ps.writePipeDead);
    closeHeldPipe(m_state.usbCtrl, m_state.readHandle, e->readPipe, ps.readPipeDead);
}

void Zylusb::checkListedPrinters()
{
    if (!m_state.usbCtrl.loaded) return;
    PrinterTable &table = printerTable();
    for (int i = 0; i < m_state.probeLimit && i < kMaxPrinters; ++i) {
        PrinterEntry &e = table.entries[i];
        if (e.deviceHandle == -1) continue;
        if (m_state.usbCtrl.QorUsb_CheckDevice(e.deviceHandle) != 0) continue;
        m_state.usbCtrl.QorUsb_Close(e.deviceHandle);
        e.deviceHandle = -1;
        e.kind = 0;
        std::memset(e.serialNo, 0, sizeof e.serialNo);
        std::memset(e.label, 0, sizeof e.label);
        if (e.mutex != nullptr) {
            // A page still open on this printer holds the mutex: it takes
            // over the handle and releases and closes it at its end, so the
            // hold is given back by its owner and no page is left with a
            // closed handle.
            bool adopted = false;
            ProcessState &ps = processState();
            const uint32_t count = ps.slotCount.load();
            for (uint32_t k = 0; k < count && k < kMaxSlots; ++k) {
                Zylusb *z = ps.objects[k].load();
                ImagePipeline *pipeline = z != nullptr ? z->job().imagePipeline() : nullptr;
                if (pipeline != nullptr && pipeline->adoptPageMutex(e.mutex)) adopted = true;
            }
            if (!adopted) {
                platform::releaseNamedMutex(e.mutex);
                platform::closeNamedMutex(e.mutex);
            }
            e.mutex = nullptr;
        }
    }
}

}  // namespace zyl
