#pragma once
// The upgrade settings of one INI file: the four firmware files in download
// order, their wait times and the closing wait, with the table that names
// their sections, keys, defaults and download kinds.

#include <array>
#include <cstdint>
#include <string>

#include "ini_reader.h"

namespace zylflash {

// What differs between the four firmware files.
struct FirmwareKind {
    const char *section;  // INI section, also the name in messages
    const char *waitKey;  // key of its wait time in [TIME]
    uint32_t defaultWaitMs;
    uint8_t downloadKind;  // kind given to zylusb_startDlMode
    uint32_t startOffset;
    const char *sizeErrorLine;    // a file that cannot be opened or measured
    const char *noFileLine;       // path "None"
    const char *downloadingLine;  // printf format with the path
    int finishedPadding;          // spaces after "Finished."
};

inline constexpr size_t kFirmwareCount = 4;
enum FirmwareIndex : size_t { kUsb = 0, kMain = 1, kDsp = 2, kTable = 3 };

inline constexpr std::array<FirmwareKind, kFirmwareCount> kFirmwareKinds = {{
    {"USB", "USB_WAIT_TIME", 30000, 6, 0x4000, "USB program file size error.\n", "No usb downloadFile...\n",
     "Downloading USB file... [%s]\n", 53},
    {"MAIN", "MAIN_WAIT_TIME", 60000, 1, 0, "MAIN program file size error.\n", "No main downloadFile...\n",
     "Downloading MAIN file... [%s]\n", 50},
    {"DSP", "DSP_WAIT_TIME", 30000, 0, 0, "DSP program file size error.\n", "No dsp downloadFile...\n",
     "Downloading DSP file... [%s]\n", 49},
    {"TABLE", "TABLE_WAIT_TIME", 10000, 2, 0, "TABLE program file size error.\n", "No Table downloadFile...\n",
     "Downloading TABLE file... [%s]\n", 51},
}};

inline constexpr const char *kNoFile = "None";
inline constexpr const char *kPathKey = "FILEPATH";
inline constexpr const char *kTimeSection = "TIME";
inline constexpr const char *kDisplayWaitKey = "DISP_WAIT_TIME";
inline constexpr uint32_t kDefaultDisplayWaitMs = 1000;

struct FirmwareFile {
    std::string path = kNoFile;
    bool pathTooLong = false;  // the INI value was longer than a path may be
    uint32_t size = 0;         // found at start
    uint32_t waitMs = 0;

    bool wanted() const { return path != kNoFile; }
};

struct UpgradeSettings {
    std::array<FirmwareFile, kFirmwareCount> files;
    uint32_t displayWaitMs = kDefaultDisplayWaitMs;
};

// Reads the settings; a missing file or key gives the defaults.
UpgradeSettings readSettings(const IniFile &ini);

}  // namespace zylflash
