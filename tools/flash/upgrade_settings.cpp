/*
 * Builds the settings in table order: for each firmware kind, its FILEPATH from the kind's own
 * section and its wait from [TIME], then the closing display wait.
 */
#include "upgrade_settings.h"

#include "console.h"

namespace zylflash {

UpgradeSettings readSettings(const IniFile &ini)
{
    UpgradeSettings s;
    for (size_t i = 0; i < kFirmwareCount; ++i) {
        const FirmwareKind &kind = kFirmwareKinds[i];
        FirmwareFile &f = s.files[i];
        f.path = ini.getString(kind.section, kPathKey, kNoFile, kMaxPath, &f.pathTooLong);
        f.waitMs = ini.getUnsigned(kTimeSection, kind.waitKey, kind.defaultWaitMs);
    }
    s.displayWaitMs = ini.getUnsigned(kTimeSection, kDisplayWaitKey, kDefaultDisplayWaitMs);
    return s;
}

}  // namespace zylflash
