// Listing of the attached printers and selection of one, by id, by label or
// by serial number.
//
// Serial numbers come from the device path: its serial segment (between the
// second and third '#') holds the printer's serial number, of which the
// first 8 bytes, zero-padded, are stored in the printer table when a printer
// is listed.

#include <cstdio>
#include <cstring>

#include "frame/model_table.h"
#include "frame/process_state.h"
#include <zylusb.h>
#include "frame/zylusb_object.h"
#include "log/log.h"
#include "transport/pipe_health.h"
#include "transport/result.h"
#include "platform/platform.h"
#include "transport/label_exchange.h"
#include "transport/usb_recv.h"
#include "transport/usb_send.h"

namespace zyl {

namespace {

constexpr size_t kDevicePathSize = 260;
constexpr size_t kMutexNameOffset = 4;  // the mutex name is the device path without "\\?\"
constexpr uint16_t kCodeLabelRefused = ZYLUSB_USB_ERROR_FIRST + 1;

bool validHandle(int32_t h)
{
    return h >= 0 && h < kMaxPrinters;
}

// The 8-byte serial number of a device path, zero-padded.
void serialFromPath(const char *path, uint8_t serial[8])
{
    std::memset(serial, 0, 8);
    const char *p = path;
    for (int hashes = 0; hashes < 2 && p != nullptr; ++hashes) {
        p = std::strchr(p, '#');
        if (p != nullptr) ++p;
    }
    if (p == nullptr) return;
    for (int i = 0; i < 8 && p[i] != '\0' && p[i] != '#'; ++i) serial[i] = static_cast<uint8_t>(p[i]);
}

// Opens the printer's named mutex into the entry, replacing the handle it
// had (one handle per entry).
void openEntryMutex(PrinterEntry &e, const char *path)
{
    if (e.mutex != nullptr) {
        platform::closeNamedMutex(e.mutex);
        e.mutex = nullptr;
    }
    if (std::strlen(path) > kMutexNameOffset) e.mutex = platform::openNamedMutex(path + kMutexNameOffset);
}

void closeDevice(const DeviceBinding &usb, PrinterEntry &e)
{
    if (e.mutex != nullptr) {
        platform::closeNamedMutex(e.mutex);
        e.mutex = nullptr;
    }
    usb.QorUsb_Close(e.deviceHandle);
    e.deviceHandle = -1;
    e.kind = 0;
}

// A listed entry whose device the device-access library still reports
// attached. A printer that died or was pulled out may still be in the table
// until the device watch notices; it must not be selectable meanwhile.
bool selectable(const DeviceState &s, const PrinterEntry &e)
{
    if (e.deviceHandle == -1) return false;
    return s.usbCtrl.loaded != 1 || s.usbCtrl.QorUsb_CheckDevice(e.deviceHandle) != 0;
}

void selectEntry(DeviceState &s, int id)
{
    const PrinterEntry &e = printerTable().entries[id];
    s.selectedPrinter = static_cast<uint8_t>(id);
    s.writeHandle = e.writePipe;
    s.readHandle = e.readPipe;
}

// Selects the first probed printer whose field (serial number or label)
// equals wanted, keeps the field in the object and logs the choice. A match
// that is no longer plugged in ends the search without a selection.
template <size_t N>
void selectMatching(DeviceState &s, const uint8_t (PrinterEntry::*field)[N], const uint8_t *wanted, uint8_t (&kept)[N],
                    const char *fieldName, uint16_t *rResult)
{
    const PrinterTable &table = printerTable();
    for (int i = 0; i < s.probeLimit && i < kMaxPrinters; ++i) {
        const PrinterEntry &e = table.entries[i];
        if (std::memcmp(e.*field, wanted, N) != 0) continue;
        if (selectable(s, e)) {
            selectEntry(s, i);
            std::memcpy(kept, e.*field, N);
            setResult(rResult, 0);
            char text[96];
            std::snprintf(text, sizeof text, "iPrintId = %d %s = %.*s", i, fieldName, static_cast<int>(N),
                          reinterpret_cast<const char *>(e.*field));
            writeLogLine(kLogPlain, text, 0, 0);
        }
        break;
    }
}

// Lists the printers and copies each one's field (label or serial number)
// into out, one after another; 0 when none is listed or the listing failed.
template <size_t N>
uint16_t listFields(Zylusb &z, const uint8_t (PrinterEntry::*field)[N], uint8_t *out)
{
    uint8_t ids[kMaxPrinters];
    std::memset(ids, 0xFF, sizeof ids);
    const uint16_t n = z.listupPrinter(ids);
    if (n < 1 || n >= kMaxPrinters) return 0;
    for (uint16_t k = 0; k < n; ++k) std::memcpy(out + k * N, printerTable().entries[ids[k]].*field, N);
    return n;
}

}  // namespace

int Zylusb::openPipes(int printerId, uint32_t kind)
{
    const DeviceKindRow *row = m_modelTable->deviceKind(kind);
    if (row == nullptr) return 0;
    DeviceBinding &usb = m_state.usbCtrl;
    PrinterEntry &e = printerTable().entries[printerId];
    PipeHealth &ps = pipeHealth();
    // Pipes left in the entry from a printer that went away are closed first.
    if (e.readPipe != -1 && ps.readPipeDead.load() == 0) usb.QorUsb_ClosePipe(e.readPipe);
    if (e.writePipe != -1 && ps.writePipeDead.load() == 0) usb.QorUsb_ClosePipe(e.writePipe);
    m_state.readPipeIndex = row->readPipeIndex;
    m_state.writePipeIndex = row->writePipeIndex;
    e.readPipe = usb.QorUsb_GetPipeHandle(printerId, 0, row->readPipeIndex, 0);
    e.writePipe = usb.QorUsb_GetPipeHandle(printerId, 0, row->writePipeIndex, 0);
    writeConnectLog(kConnectRead, e.readPipe);
    writeConnectLog(kConnectWrite, e.writePipe);
    return e.readPipe != -1 && e.writePipe != -1;
}

uint16_t Zylusb::listupPrinter(uint8_t ids[kMaxPrinters])
{
    DeviceBinding &usb = m_state.usbCtrl;
    if (usb.loaded != 1 || !m_modelTable || !m_link.send() || !m_link.recv()) return 0;
    PrinterTable &table = printerTable();
    const uint8_t remembered = m_state.selectedPrinter;
    uint16_t written = 0;
    uint16_t opened = 0;
    bool error = false;

    for (int i = 0; i < m_state.probeLimit && i < kMaxPrinters; ++i) {
        char path[kDevicePathSize] = {};
        int32_t h = usb.QorUsb_CheckDeviceName(i);
        if (validHandle(h)) {
            // Open in this process already: neither identified nor asked again.
            PrinterEntry &e = table.entries[h];
            e.deviceHandle = h;
            if (usb.QorUsb_GetDeviceName(h, path) == 1) {
                path[kDevicePathSize - 1] = '\0';
                openEntryMutex(e, path);
                serialFromPath(path, e.serialNo);
                ids[written++] = static_cast<uint8_t>(h);
            }
            continue;
        }
        h = usb.QorUsb_Open(i);
        if (h == -1) continue;
        if (!validHandle(h)) {  // a handle the table cannot index
            usb.QorUsb_Close(h);
            continue;
        }
        PrinterEntry &e = table.entries[h];
        e.deviceHandle = h;
        if (usb.QorUsb_GetDeviceName(h, path) != 1) path[0] = '\0';
        path[kDevicePathSize - 1] = '\0';
        openEntryMutex(e, path);
        const uint16_t before = written;
        ++opened;
        m_state.openedCount = opened;

        writeLogLine(kLogPlain, "[Zylusb::listupPrinter] WaitForSingleObject Start...", 0, 0);
        const platform::WaitOutcome wait = e.mutex != nullptr
                                               ? platform::waitNamedMutex(e.mutex, platform::kWaitForever)
                                               : platform::WaitOutcome::Failed;
        writeLogLine(kLogPlain, "[Zylusb::listupPrinter] WaitForSingleObject End...", 0, 0);
        const bool owned = wait == platform::WaitOutcome::Acquired || wait == platform::WaitOutcome::Abandoned;

        const AcceptedDevice *accepted = owned ? m_modelTable->acceptedDevice(path) : nullptr;
        if (accepted != nullptr) {
            writeLogLine(kLogData, "[Zylusb::listupPrinter] hDev", h, 0);
            e.kind = accepted->recordedKind;
            serialFromPath(path, e.serialNo);
            const bool pipesOpen = openPipes(h, e.kind) != 0;
            if (pipesOpen) {
                char idString[kDevicePathSize] = {};
                uint32_t length = kDevicePathSize;
                if (usb.QorUsb_GetDeviceIDString(h, idString, &length) == 1) {
                    idString[kDevicePathSize - 1] = '\0';
                    writeLogLine(kLogPlain, idString, 0, 0);
                }
            }
            if (pipesOpen && m_download == 1) {
                ids[written++] = static_cast<uint8_t>(h);
            } else if (pipesOpen) {
                m_state.writeHandle = e.writePipe;
                m_state.readHandle = e.readPipe;
                writeConnectLog(kConnectRead, e.readPipe);
                writeConnectLog(kConnectWrite, e.writePipe);
                uint8_t label[kLabelSize] = {};
                uint16_t code = 0;
                if (exchangeUniqueString(*m_link.send(), *m_link.recv(), label, &code)) {
                    std::memcpy(e.label, label, kLabelSize);
                    ids[written++] = static_cast<uint8_t>(h);
                } else if (code == kCodeLabelRefused) {
                    ids[written++] = static_cast<uint8_t>(h);
                } else {
                    error = true;
                }
            }
        }
        if (owned) platform::releaseNamedMutex(e.mutex);
        if (written == before) closeDevice(usb, e);
    }

    if (remembered != kNoPrinter) zylusb_selectPrinter(remembered, nullptr);
    return error ? kListingError : written;
}

uint16_t Zylusb::listupPrinterLbl(uint8_t *labels)
{
    return listFields(*this, &PrinterEntry::label, labels);
}

uint16_t Zylusb::listupPrinterSN(uint8_t *serials)
{
    return listFields(*this, &PrinterEntry::serialNo, serials);
}

uint8_t Zylusb::selectPrinter(uint8_t printerId, uint16_t *rResult)
{
    setResult(rResult, ZYLUSB_PRINTER_NOT_FOUND);
    const PrinterTable &table = printerTable();
    if (printerId == kNoPrinter) {
        const uint8_t current = m_state.selectedPrinter;
        if (current < kMaxPrinters && selectable(m_state, table.entries[current])) {
            setResult(rResult, 0);
            return current;
        }
        return kNoPrinter;
    }
    if (printerId >= kMaxPrinters || !selectable(m_state, table.entries[printerId])) return kNoPrinter;
    m_state.printMode = 1;
    selectEntry(m_state, printerId);
    setResult(rResult, 0);
    return printerId;
}

int Zylusb::selectPrinterSN(const uint8_t serial[8], uint16_t *rResult)
{
    setResult(rResult, ZYLUSB_PRINTER_NOT_FOUND);
    const PrinterTable &table = printerTable();
    static constexpr uint8_t kCurrent[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (std::memcmp(serial, kCurrent, 8) == 0) {
        const uint8_t current = m_state.selectedPrinter;
        if (current < kMaxPrinters) {
            std::memcpy(m_state.serialNo, table.entries[current].serialNo, 8);
            if (selectable(m_state, table.entries[current])) setResult(rResult, 0);
        }
        return 1;
    }
    selectMatching(m_state, &PrinterEntry::serialNo, serial, m_state.serialNo, "SerialNumber", rResult);
    return 1;
}

int Zylusb::selectPrinterLbl(const uint8_t *label, uint16_t *rResult)
{
    setResult(rResult, ZYLUSB_PRINTER_NOT_FOUND);
    const PrinterTable &table = printerTable();
    if (label == nullptr) {
        const uint8_t current = m_state.selectedPrinter;
        if (current < kMaxPrinters && selectable(m_state, table.entries[current])) {
            setResult(rResult, 0);
            return 1;
        }
        setResult(rResult, ZYLUSB_NOT_RECOGNIZED);
        return 0;
    }
    selectMatching(m_state, &PrinterEntry::label, label, m_state.label, "LabelName", rResult);
    return 1;
}

}  // namespace zyl
