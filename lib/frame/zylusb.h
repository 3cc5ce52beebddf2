/*
 * Declares the printer object that the exports drive, with the result codes and limits its
 * lifecycle reports. open builds seven sub-objects, binds the device and colour libraries,
 * allocates buffers, lists printers while the shared table is not ready and selects printer 0 the
 * first time; openDownload wraps open with the download flag and adds the firmware-download and
 * MOT objects. close releases printer mutexes, frees buffers, closes devices and pipes up to the
 * probe limit, unloads both libraries and deletes every sub-object. A second open without close
 * reuses the objects and buffers already there.
 */
#pragma once
// Zylusb: the printer object of one thread slot. It owns the device state
// (bindings, buffers, selection, page settings), nine sub-objects and the
// operations behind every export. The export frames (lib/exports) find the
// calling thread's object and call the operation of the same name.
//
// Operations return 1 for success and 0 for failure (or the export's own
// value) and store a result code through rResult when it is not null. They
// run inside the export frame: under the global lock for the locked exports.
//
// The frame and lifecycle operations live in lib/frame; every other
// operation is defined by the layer that owns it (transport, print, maint).

#include <cstdint>
#include <memory>

#include "frame/device_state.h"

namespace zyl {

class UsbSend;
class UsbRecv;
class FileAccess;
class DeviceLoader;
class ImagePipeline;
class ModelTable;
class ColorMatching;
class FirmwareDownload;
class MotReader;

// open reports 1000 when a sub-object or buffer cannot be allocated, 1002 and 1003 when a library
// fails to load, 1004 when no printer is listed and 2600 when the listing failed; 0 means success.
inline constexpr uint16_t kCodeMemoryFull = 1000;
inline constexpr uint16_t kCodeCannotLoadDeviceLibrary = 1002;
inline constexpr uint16_t kCodeCannotLoadColorLibrary = 1003;
inline constexpr uint16_t kCodeCannotOpenPort = 1004;
inline constexpr uint16_t kCodeParameterError = 1006;
inline constexpr uint16_t kCodePrinterNotFound = 1008;
inline constexpr uint16_t kCodeUsedByAnotherProcess = 1500;
inline constexpr uint16_t kCodeNoThreadSlot = 1501;
inline constexpr uint16_t kCodeUsedByAnotherThread = 1502;
inline constexpr uint16_t kCodeNotRecognized = 2000;
inline constexpr uint16_t kCodeUsbError = 2600;

// Size of the printer table and of the id array; close clamps its probe limit to it.
inline constexpr int kMaxPrinters = 128;
// Equals kCodeNotRecognized in value; open turns this count into kCodeUsbError rather than taking
// it as a number of printers.
inline constexpr uint16_t kListingError = 2000;  // listupPrinter's count when a printer failed to answer

class Zylusb {
public:
    Zylusb();
    ~Zylusb();
    // Copying is deleted: m_state holds raw buffer pointers that freeBuffers deletes, so two
    // copies would free the same buffers.
    Zylusb(const Zylusb &) = delete;
    Zylusb &operator=(const Zylusb &) = delete;

    // ---- lifecycle (lib/frame/zylusb.cpp) ----------------------------------
    void initialise();
    // Returns 1 with code 0 when ready, else 0 with the failing step's code; may run again without
    // close, keeping sub-objects, buffers and the listing.
    int open(uint16_t *rResult);
    // Opens without the colour library, then adds FirmwareDownload and MotReader; downloadParam
    // stays in m_nDownloadParam only on success.
    int openDownload(int32_t downloadParam, uint16_t *rResult);
    // Undoes open and deletes every sub-object; each step checks what exists, so it also follows a
    // failed open.
    void close();

    // ---- device watch (lib/frame/device_watch.cpp) -------------------------
    void checkSelectedPrinter();
    // Closes table entries whose device the library no longer reports, handing a held mutex to an
    // open page when one takes it.
    void checkListedPrinters();
    void doPipeClose();

    // ---- listing and selection (lib/frame/printer_listing.cpp) -------------
    uint16_t listupPrinter(uint8_t ids[kMaxPrinters]);
    uint16_t listupPrinterLbl(uint8_t *labels);   // 128 x 23 bytes
    uint16_t listupPrinterSN(uint8_t *serials);   // 128 x 8 bytes
    // Returns the id selected, or kNoPrinter when it is out of range or not selectable; kNoPrinter
    // as input asks for the current selection.
    uint8_t selectPrinter(uint8_t printerId, uint16_t *rResult);
    int selectPrinterLbl(const uint8_t *label, uint16_t *rResult);
    int selectPrinterSN(const uint8_t serial[8], uint16_t *rResult);

    // ---- printer information and print job --------------------------------
    int getPrinterInfo(uint16_t tagNumber, void *buffer, uint32_t *rLen);
    int setPrinterInfo(uint16_t tagNumber, const void *data, uint32_t *rLen, uint16_t *rResult);
    int imageformat(uint16_t format, uint16_t ncomp, uint16_t depth, uint16_t width, uint16_t height,
                    uint16_t *rResult);
    int copies(uint16_t copies, uint16_t *rResult);
    int startpage(uint16_t *pageID, uint16_t *rResult);
    int endpage(uint16_t *rResult);
    int write(const uint8_t *data, uint32_t *size, uint16_t *rResult);

    // ---- image pipeline and correction ------------------------------------
    void setmtf(const int32_t *coefficients);
    void makeGamma(uint16_t wk, uint8_t *table0, uint8_t *table1, uint8_t *table2);
    int setIcctable(const char *inputProfile, const char *outputProfile, uint16_t intent, const uint8_t *pre0,
                    const uint8_t *pre1, const uint8_t *pre2, const uint8_t *post0, const uint8_t *post1,
                    const uint8_t *post2, uint16_t *rResult);
    int getGamma(const char *fileName, uint8_t *table0, uint8_t *table1, uint8_t *table2, uint16_t *rResult);
    int getMtf(const char *fileName, int32_t *coefficients, uint16_t *rResult);

    // ---- printer control --------------------------------------------------
    int status(uint16_t *rResult);
    int statusAll(const uint8_t *ids, uint16_t *results);
    int cancelCopies(uint16_t pageID, uint16_t *rResult);
    int setPrinterToneCurve(uint8_t type, const uint8_t *data, uint16_t *rResult);
    int getPrinterToneCurve(uint8_t type, uint8_t *values, uint8_t *value, uint16_t *rResult);
    int blinkLED(uint16_t *rResult);
    int resetPrinter(uint16_t *rResult);
    int resetPrinter2(uint8_t type, uint16_t *rResult);
    int universalCommand(const uint8_t *command, uint8_t length, uint8_t *response, uint8_t *responseLength,
                         uint16_t *rResult);

    // ---- firmware download and MOT files ----------------------------------
    int startDlMode(uint32_t kind, uint32_t startOffset, uint32_t length, uint16_t *rResult);
    int endDlMode(uint16_t *rResult);
    int continueDownload(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);
    uint8_t *newMotFile(const char *fileName, uint32_t *rSize, uint32_t *rSum, uint32_t *rStartAddress,
                        uint32_t *rEndAddress, uint16_t *rResult);
    void disposMotFile(uint8_t *image);

    // ---- maintenance ------------------------------------------------------
    int executiveDiagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint16_t *rResult);
    int getDiagnostic(uint8_t *data, uint32_t *rLen, uint16_t *rResult);
    int resetErrHistory(uint16_t *rResult);
    int sendCommand(const uint8_t *data, uint32_t size, uint8_t *answer, uint32_t *rLen, uint16_t *rResult);
    int sendRawData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);
    int setEeprom(uint32_t index, const uint8_t *data, uint32_t size, uint16_t *rResult);
    int getEeprom(uint32_t index, uint8_t *data, uint16_t *rResult);
    int debugLog(uint8_t *data, uint16_t *rResult);
    int commandDiagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint8_t *data,
                          uint16_t *rResult);
    int commandTest1(uint16_t *rResult);
    int commandTest2(uint32_t jobNumber, uint16_t *rResult);
    int commandTest3(uint32_t resetValue, uint16_t *rResult);
    int commandTest4(uint32_t toneCurveType, uint16_t *rResult);
    int commandTest5(uint32_t value, uint16_t *rResult);
    int commandTest6(uint16_t *rResult);
    int commandTest7(uint16_t *rResult);
    int commandTest8(uint16_t *rResult);
    int commandTest9(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint16_t *rResult);
    int commandTest10(uint16_t *rResult);
    int commandTest11(uint32_t component, uint16_t *rResult);
    int commandTest12(uint32_t address, uint32_t size, uint16_t *rResult);
    int commandTest13(uint32_t address, uint32_t size, const uint8_t *data, uint16_t *rResult);
    int commandTest14(uint32_t subCommand, uint32_t startOffset, uint32_t length, uint16_t *rResult);
    int commandTest15(uint32_t itemIndex, uint16_t *rResult);
    int commandTest16(uint32_t pageID, uint32_t copies, uint32_t printWidth, uint32_t printLength,
                      uint32_t mediaCode, uint32_t printSetting, uint32_t cutMode, uint16_t *rResult);
    int commandTest17(uint32_t target, uint32_t startOffset, uint32_t length, uint16_t *rResult);
    int commandTest18(uint16_t *rResult);
    int commandTest19(const uint8_t *string, uint32_t length, uint16_t *rResult);
    int undefineCommand(uint16_t *rResult);

    // ---- fields -------------------------------------------------------------
    int32_t m_bInitialized = 0;
    // Set once open has selected printer 0; cleared by close.
    int32_t m_bFirstSelected = 0;
    // 1 only while openDownload's inner open runs; open then skips the colour library.
    int32_t m_bDownload = 0;
    // -1 unless a download open succeeded; close resets it.
    int32_t m_nDownloadParam = -1;
    DeviceState m_state;

    // createSubObjects makes these in order up to m_pColorMatching, openDownload the last two.
    // close deletes them; otherwise reverse declaration order still destroys FirmwareDownload
    // before UsbSend and UsbRecv.
    std::unique_ptr<UsbSend> m_pUsbSend;
    std::unique_ptr<UsbRecv> m_pUsbRecv;
    std::unique_ptr<FileAccess> m_pFileAccess;
    std::unique_ptr<DeviceLoader> m_pDeviceLoader;
    std::unique_ptr<ImagePipeline> m_pImagePipeline;
    std::unique_ptr<ModelTable> m_pModelTable;
    std::unique_ptr<ColorMatching> m_pColorMatching;
    std::unique_ptr<FirmwareDownload> m_pFirmwareDownload;
    std::unique_ptr<MotReader> m_pMotReader;

private:
    int createSubObjects();
    int allocateBuffers();
    void freeBuffers();
    void deleteSubObjects();
    // Opens the read and write pipes of the model row for kind into the printer's table entry,
    // closing stale ones first; nonzero only when both opened.
    int openPipes(int printerId, uint32_t kind);
};

}  // namespace zyl
