// Firmware download and MOT file operations of the maintenance part.
//
// An object that never went through the download open has no
// FirmwareDownload or MotReader yet; these operations create the one they
// need on first use (the download sub-object only when the object has its
// transfer objects, which a selected printer implies).

#include <memory>

#include "transport/build_setting.h"
#include "transport/printer_table.h"
#include "maint/maintenance.h"
#include "transport/printer_link.h"
#include "transport/result.h"
#include "maint/firmware_download.h"
#include "maint/mot_reader.h"

#include <zylusb_devices.h>

namespace zyl {

namespace {

// The maker's vendor id: that of the kind the maintenance build records.
#define ZYL_VENDOR_OF(vid, pid) ZYLUSB_ID_VALUE(vid)
constexpr uint32_t kPrinterVendor = ZYLUSB_MAINTE_KIND(ZYL_VENDOR_OF);
#undef ZYL_VENDOR_OF

// A printer must be selected; the maintenance build also wants the printer's
// device kind to carry the maker's vendor id.
bool downloadPrinterSelected(const Maintenance &z)
{
    const uint8_t id = z.link().state().selectedPrinter;
    if (id >= kMaxPrinters) return false;
    if (!buildSetting().maintenance) return true;
    return (printerTable().entries[id].kind >> 16) == kPrinterVendor;
}

}  // namespace

// The printer check and the object's FirmwareDownload, or null with the code
// stored.
FirmwareDownload *Maintenance::downloadFor(uint16_t *rResult)
{
    if (!downloadPrinterSelected(*this) || !m_link.ready()) {
        setResult(rResult, ZYLUSB_NOT_RECOGNIZED);
        return nullptr;
    }
    if (!m_firmwareDownload) m_firmwareDownload = std::make_unique<FirmwareDownload>(*m_link.send(), *m_link.recv());
    return m_firmwareDownload.get();
}

int Maintenance::startDlMode(uint32_t kind, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    FirmwareDownload *download = downloadFor(rResult);
    return download != nullptr ? download->start(kind, startOffset, length, rResult) : 0;
}

int Maintenance::continueDownload(const uint8_t *data, uint32_t *rSize, uint16_t *rResult)
{
    FirmwareDownload *download = downloadFor(rResult);
    if (download == nullptr) return 0;
    if (rSize == nullptr) {
        setResult(rResult, ZYLUSB_PARAMETER_ERROR);
        return 0;
    }
    return download->sendData(data, rSize, rResult);
}

int Maintenance::endDlMode(uint16_t *rResult)
{
    if (!downloadPrinterSelected(*this)) {
        setResult(rResult, ZYLUSB_NOT_RECOGNIZED);
        return 0;
    }
    // Nothing goes to the printer; only the maintenance build reports 0.
    if (buildSetting().maintenance) setResult(rResult, ZYLUSB_SUCCESS);
    return 1;
}

uint8_t *Maintenance::newMotFile(const char *fileName, uint32_t *rSize, uint32_t *rSum, uint32_t *rStartAddress,
                                 uint32_t *rEndAddress, uint16_t *rResult)
{
    if (!m_motReader) m_motReader = std::make_unique<MotReader>();
    return m_motReader->newImage(fileName, rSize, rSum, rStartAddress, rEndAddress, rResult);
}

void Maintenance::disposMotFile(uint8_t *image)
{
    MotReader::disposeImage(image);
}

}  // namespace zyl
