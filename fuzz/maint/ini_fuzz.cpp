// libFuzzer target: any bytes as zylflash's INI file, read into the upgrade
// settings; every path stays within the path limit.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console.h"
#include "ini_reader.h"
#include "upgrade_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zylflash::IniFile ini;
    ini.parse(std::string_view(reinterpret_cast<const char *>(data), size));
    const zylflash::UpgradeSettings s = zylflash::readSettings(ini);
    for (const zylflash::FirmwareFile &f : s.files)
        if (f.path.size() > zylflash::kMaxPath) std::abort();
    return 0;
}
