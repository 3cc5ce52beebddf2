#pragma once
// Maintenance: the maintenance part of a printer object. It owns the
// firmware download and the MOT reader (made by the download open, or on
// first use) and runs the operations of firmware download, MOT files,
// self-diagnosis, EEPROM, logs, raw commands and the command tests,
// exchanging its packets through the object's PrinterLink.
//
// Operations return 1 for success and 0 for failure (or the export's own
// value) and store a result code through rResult when it is not null.

#include <cstdint>
#include <memory>

namespace zyl {

class PrinterLink;
class FirmwareDownload;
class MotReader;

class Maintenance {
public:
    explicit Maintenance(PrinterLink &link);
    ~Maintenance();
    Maintenance(const Maintenance &) = delete;
    Maintenance &operator=(const Maintenance &) = delete;

    // Makes the download and MOT objects after a download open (the download
    // object only when the link has its workers).
    void createForDownload();
    // Deletes them; before the link's workers, which the download refers to.
    void destroy();

    PrinterLink &link() const { return m_link; }

    // ---- firmware download and MOT files (maintenance_download.cpp) ---------
    int startDlMode(uint32_t kind, uint32_t startOffset, uint32_t length, uint16_t *rResult);
    int endDlMode(uint16_t *rResult);
    int continueDownload(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);
    uint8_t *newMotFile(const char *fileName, uint32_t *rSize, uint32_t *rSum, uint32_t *rStartAddress,
                        uint32_t *rEndAddress, uint16_t *rResult);
    // Releases an image of newMotFile; needs no object.
    static void disposMotFile(uint8_t *image);

    // ---- maintenance commands (maintenance_commands.cpp) ---------------------
    int executiveDiagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint16_t *rResult);
    int getDiagnostic(uint8_t *data, uint32_t *rLen, uint16_t *rResult);
    int resetErrHistory(uint16_t *rResult);
    int sendCommand(const uint8_t *data, uint32_t size, uint8_t *answer, uint32_t *rLen, uint16_t *rResult);
    int sendRawData(const uint8_t *data, uint32_t *rSize, uint16_t *rResult);
    int setEeprom(uint32_t index, const uint8_t *data, uint32_t size, uint16_t *rResult);
    int getEeprom(uint32_t index, uint8_t *data, uint16_t *rResult);
    int debugLog(uint8_t *data, uint16_t *rResult);
    int commandDiagnostic(uint32_t number, uint32_t firstArg, uint32_t secondArg, uint8_t *data, uint16_t *rResult);

    // ---- command tests (maintenance_command_tests.cpp) -----------------------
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
    int commandTest16(uint32_t pageID, uint32_t copies, uint32_t printWidth, uint32_t printLength, uint32_t mediaCode,
                      uint32_t printSetting, uint32_t cutMode, uint16_t *rResult);
    int commandTest17(uint32_t target, uint32_t startOffset, uint32_t length, uint16_t *rResult);
    int commandTest18(uint16_t *rResult);
    int commandTest19(const uint8_t *string, uint32_t length, uint16_t *rResult);
    int undefineCommand(uint16_t *rResult);

private:
    // The printer check and the download object, or null with the code stored.
    FirmwareDownload *downloadFor(uint16_t *rResult);

    PrinterLink &m_link;
    std::unique_ptr<FirmwareDownload> m_firmwareDownload;
    std::unique_ptr<MotReader> m_motReader;
};

}  // namespace zyl
