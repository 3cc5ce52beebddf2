#pragma once
// Zylusb: the printer object of one thread slot, a thin façade over its
// parts. It owns the device state and three parts, one per layer: the
// transport's PrinterLink (send and receive workers, printer control), the
// PrintJob (printer information, page sequence, image pipeline, colour) and
// the Maintenance part (firmware download, MOT files, maintenance commands).
// The façade itself runs what belongs to the frame: the lifecycle (open,
// open for download, close), the printer listing and selection, and the
// device-watch checks. The export frames find the calling thread's object
// and call the operation on the part that owns it.
//
// Operations return 1 for success and 0 for failure (or the export's own
// value) and store a result code through rResult when it is not null. They
// run inside the export frame: under the global lock for the locked exports.

#include <cstdint>
#include <memory>

#include "maint/maintenance.h"
#include "print/device_state.h"
#include "print/print_job.h"
#include "transport/printer_link.h"
#include "transport/printer_table.h"
#include "transport/result.h"

namespace zyl {

class DeviceLoader;
class ModelTable;

inline constexpr uint16_t kListingError =
    ZYLUSB_NOT_RECOGNIZED;  // listupPrinter's count when a printer failed to answer

class Zylusb {
public:
    Zylusb();
    ~Zylusb();
    Zylusb(const Zylusb &) = delete;
    Zylusb &operator=(const Zylusb &) = delete;

    PrinterLink &link() { return m_link; }
    PrintJob &job() { return m_job; }
    Maintenance &maint() { return m_maint; }
    DeviceState &state() { return m_state; }

    // ---- lifecycle (zylusb_object.cpp) --------------------------------------
    void initialise();
    int open(uint16_t *rResult);
    int openDownload(int32_t downloadParam, uint16_t *rResult);
    void close();

    // ---- device watch (zylusb_device_watch.cpp) -----------------------------
    void checkSelectedPrinter();
    void checkListedPrinters();
    void doPipeClose();

    // ---- listing and selection (zylusb_listing.cpp) -------------------------
    uint16_t listupPrinter(uint8_t ids[kMaxPrinters]);
    uint16_t listupPrinterLbl(uint8_t *labels);  // 128 x 23 bytes
    uint16_t listupPrinterSN(uint8_t *serials);  // 128 x 8 bytes
    uint8_t selectPrinter(uint8_t printerId, uint16_t *rResult);
    int selectPrinterLbl(const uint8_t *label, uint16_t *rResult);
    int selectPrinterSN(const uint8_t serial[8], uint16_t *rResult);

private:
    int createParts();
    int allocateBuffers();
    void freeBuffers();
    void deleteParts();
    int openPipes(int printerId, uint32_t kind);

    // Object fields of the lifecycle.
    // 1 once initialise() reset the device state (the first open); the
    // state then lives on across close and the next open.
    int32_t m_initialized = 0;  // m_bInitialized
    // 1 once an open selected printer 0 for this object; close clears it so
    // that the next open selects again.
    int32_t m_firstSelected = 0;  // m_bFirstSelected
    // 1 only while openDownload runs open: the listing then takes printers
    // without asking their label, and the colour library is not loaded.
    int32_t m_download = 0;  // m_bDownload
    // openDownload's argument, kept from a successful download open until
    // close (-1 otherwise); nothing else reads it.
    int32_t m_downloadParam = -1;  // m_nDownloadParam

    DeviceState m_state;                           // the link and print state all three parts share
    std::unique_ptr<DeviceLoader> m_deviceLoader;  // binds m_state.usbCtrl at open; made by createParts
    std::unique_ptr<ModelTable> m_modelTable;      // accepted devices and their pipe numbers, for the listing
    PrinterLink m_link;                            // transport part: workers, printer control, exchanges
    PrintJob m_job;                                // print part: printer information, pages, pipeline, colour
    Maintenance m_maint;                           // maintenance part: download, MOT files, maintenance commands
};

}  // namespace zyl
