#pragma once
// Flasher: the upgrade itself. Checks the firmware files, downloads each to
// every detected printer through libR7310Mainte.so, waits with a count-down
// while the printer rewrites its flash, and shows the new firmware versions.

#include <cstdint>
#include <string>

#include "upgrade_settings.h"

namespace zylflash {

class Flasher {
public:
    // With a serial number only the printer that has it is upgraded; without
    // one every detected printer is, one pass each.
    explicit Flasher(UpgradeSettings settings, std::string serial = {})
        : m_settings(std::move(settings)), m_serial(std::move(serial))
    {}

    // Opens and measures every named file; prints the size-error line of the
    // first that fails and returns false.
    bool checkFiles();
    // Prints the four paths.
    void listFiles() const;
    // Downloads, verifies, and waits the closing wait. False when anything
    // failed or no printer was upgraded.
    bool downloadPhase();

private:
    // False when a download failed; a failed verification clears verified.
    bool downloadOnePass(bool &verified);
    // zylusb_openDownload, then the chosen printer when there is one.
    bool openChosen(uint16_t &result);
    // The printers' serial numbers tell whether the chosen one is attached.
    bool chosenIsAttached();
    bool usbDownload(const FirmwareFile &file);
    bool fileDownload(const FirmwareKind &kind, const FirmwareFile &file);
    void countDown(uint32_t waitMs);
    bool verify();

    UpgradeSettings m_settings;
    std::string m_serial;
};

// Prints the error prefix, the code's text (or "Unknown error") and the code.
void printLibraryError(uint16_t code);

}  // namespace zylflash
