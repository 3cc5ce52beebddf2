// zylflash: rewrites a printer's four firmware programs from the files an
// INI file names.  Usage: zylflash <INI file, relative to the current
// directory>

#include <cstdio>
#include <string>

#include "console.h"
#include "flasher.h"
#include "ini_reader.h"
#include "upgrade_settings.h"

int main(int argc, char **argv)
{
    using namespace zylflash;

    // On systems outside the NT family the INI file is looked up beside the
    // program.
    std::string prefix;
    if (!isNtFamily()) {
        const std::string self = argc > 0 && argv[0] != nullptr ? argv[0] : "";
        const size_t cut = self.find_last_of("\\/");
        prefix = cut == std::string::npos ? "" : self.substr(0, cut + 1);
        std::printf("PATH = %s\n", prefix.c_str());
    }
    if (argc < 2) return 0;

    const std::string iniPath = currentDirectory() + pathSeparator() + prefix + argv[1];
    if (iniPath.size() > kMaxPath) {
        std::printf("%s INI file path is too long.\n", errorPrefix());
        return 0;
    }
    IniFile ini;
    ini.load(iniPath);
    Flasher flasher(readSettings(ini));

    clearScreen();
    std::printf("KORVAN ZYL-R7310 Firmware Package Upgrade\n");
    std::printf("Do not switch the printer off or unplug its cable until the upgrade has finished.\n");
    std::printf("\n");

    if (!flasher.checkFiles()) {
        std::printf("\n\nHit any key please\n");
        waitForKey();
        return 0;
    }
    flasher.listFiles();
    flasher.downloadPhase();
    return 0;
}
