#pragma once
// Flasher: the upgrade itself. Checks the firmware files, downloads each to
// every detected printer through libR7310Mainte.so, waits with a count-down
// while the printer rewrites its flash, and shows the new firmware versions.

#include <cstdint>

#include "upgrade_settings.h"

namespace zylflash {

class Flasher {
public:
    explicit Flasher(UpgradeSettings settings) : m_settings(std::move(settings)) {}

    // Opens and measures every named file; prints the size-error line of the
    // first that fails and returns false.
    bool checkFiles();
    // Prints the four paths.
    void listFiles() const;
    // Downloads, verifies, and waits the closing wait.
    void downloadPhase();

private:
    bool downloadOnePass();
    bool usbDownload(const FirmwareFile &file);
    bool fileDownload(const FirmwareKind &kind, const FirmwareFile &file);
    void countDown(uint32_t waitMs);
    void verify();

    UpgradeSettings m_settings;
};

// Prints the error prefix, the code's text (or "Unknown error") and the code.
void printLibraryError(uint16_t code);

}  // namespace zylflash
