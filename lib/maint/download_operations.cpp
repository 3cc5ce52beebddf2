// Firmware download and MOT file operations of the Zylusb object.
//
// An object that never went through the download open has no
// FirmwareDownload or MotReader yet; these operations create the one they
// need on first use (the download sub-object only when the object has its
// transfer objects, which a selected printer implies).

#include <memory>

#include "exports/build_setting.h"
#include "frame/printer_table.h"
#include "frame/zylusb.h"
#include "maint/firmware_download.h"
#include "maint/mot_reader.h"

namespace zyl {

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kNotRecognized = 2000;
constexpr uint32_t kPrinterVendor = 0x7D3A;

void store(uint16_t *rResult, uint16_t code)
{
    if (rResult != nullptr) *rResult = code;
}

// A printer must be selected; the maintenance build also wants the printer's
// device kind to carry the maker's vendor id.
bool downloadPrinterSelected(const Zylusb &z)
{
    const uint8_t id = z.m_state.m_bySelectPrinter;
    if (id >= kMaxPrinters) return false;
    if (!buildSetting().maintenance) return true;
    return (printerTable().entries[id].kind >> 16) == kPrinterVendor;
}

// The printer check and the object's FirmwareDownload, or null with the code
// stored.
FirmwareDownload *downloadFor(Zylusb &z, uint16_t *rResult)
{
    if (!downloadPrinterSelected(z) || !z.m_pUsbSend || !z.m_pUsbRecv) {
        store(rResult, kNotRecognized);
        return nullptr;
    }
    if (!z.m_pFirmwareDownload) z.m_pFirmwareDownload = std::make_unique<FirmwareDownload>(*z.m_pUsbSend, *z.m_pUsbRecv);
    return z.m_pFirmwareDownload.get();
}

}  // namespace

int Zylusb::startDlMode(uint32_t kind, uint32_t startOffset, uint32_t length, uint16_t *rResult)
{
    FirmwareDownload *download = downloadFor(*this, rResult);
    return download != nullptr ? download->start(kind, startOffset, length, rResult) : 0;
}

int Zylusb::continueDownload(const uint8_t *data, uint32_t *rSize, uint16_t *rResult)
{
    FirmwareDownload *download = downloadFor(*this, rResult);
    if (download == nullptr) return 0;
    if (rSize == nullptr) {
        store(rResult, kCodeParameterError);
        return 0;
    }
    return download->sendData(data, rSize, rResult);
}

int Zylusb::endDlMode(uint16_t *rResult)
{
    if (!downloadPrinterSelected(*this)) {
        store(rResult, kNotRecognized);
        return 0;
    }
    // Nothing goes to the printer; only the maintenance build reports 0.
    if (buildSetting().maintenance) store(rResult, kOk);
    return 1;
}

uint8_t *Zylusb::newMotFile(const char *fileName, uint32_t *rSize, uint32_t *rSum, uint32_t *rStartAddress,
                            uint32_t *rEndAddress, uint16_t *rResult)
{
    if (!m_pMotReader) m_pMotReader = std::make_unique<MotReader>();
    return m_pMotReader->newImage(fileName, rSize, rSum, rStartAddress, rEndAddress, rResult);
}

void Zylusb::disposMotFile(uint8_t *image) { MotReader::disposeImage(image); }

}  // namespace zyl
