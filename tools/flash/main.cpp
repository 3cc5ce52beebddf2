// zylflash: rewrites a printer's four firmware programs from the files an
// INI file names.
//
//   zylflash [--serial S] <INI file>
//
// A relative INI name is looked up in the current directory, an absolute
// one is used as it is. Without --serial every detected printer is upgraded.
// Exit code: 0 upgraded; 1 anything failed (every "Error..." line, a missing
// or unreadable INI file or one that names no firmware file, a file that
// cannot be read, no printer); 2 wrong command line.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "flasher.h"
#include "ini_reader.h"
#include "upgrade_settings.h"
#include "zyl_version.h"

namespace {

constexpr int kUpgraded = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char *const kUsageText = "usage: zylflash [--serial S] <INI file>\n"
                               "  --serial S   upgrade only the printer with serial number S\n"
                               "               (without it every detected printer is upgraded)\n"
                               "  -h, --help   this text\n"
                               "  --version    the kit's version\n"
                               "Exit code: 0 upgraded, 1 failed, 2 wrong command line.\n";

struct CommandLine {
    const char *ini = nullptr;
    std::string serial;
    bool help = false;
    bool version = false;
    std::string error;
};

CommandLine parse(int argc, char **argv)
{
    CommandLine c;
    for (int i = 1; i < argc && c.error.empty(); ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)
            c.help = true;
        else if (std::strcmp(a, "--version") == 0)
            c.version = true;
        else if (std::strcmp(a, "--serial") == 0 || std::strcmp(a, "-s") == 0) {
            if (i + 1 < argc && argv[i + 1][0] != '\0')
                c.serial = argv[++i];
            else
                c.error = std::string(a) + " needs a serial number";
        } else if (a[0] == '-' && a[1] != '\0')
            c.error = std::string("unknown option ") + a;
        else if (c.ini == nullptr)
            c.ini = a;
        else
            c.error = "one INI file at a time";
    }
    if (c.error.empty() && !c.help && !c.version && c.ini == nullptr) c.error = "no INI file given";
    return c;
}

// Reads the INI file when it is a regular file (opened the way the firmware
// files are: a narrow path in the system's encoding, no FIFO or device).
bool readIni(const std::string &path, zylflash::IniFile &ini)
{
    std::FILE *file = zylflash::openRegularFile(path);
    if (file == nullptr) return false;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool complete = std::ferror(file) == 0;
    std::fclose(file);
    if (complete) ini.parse(text);
    return complete;
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace zylflash;

    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zylflash %s\n", ZYL_VERSION);
            return kUpgraded;
        }
    }

    // On systems outside the NT family the INI file is looked up beside the
    // program.
    std::string prefix;
    if (!isNtFamily()) {
        const std::string self = argc > 0 && argv[0] != nullptr ? argv[0] : "";
        const size_t cut = self.find_last_of("\\/");
        prefix = cut == std::string::npos ? "" : self.substr(0, cut + 1);
        std::printf("PATH = %s\n", prefix.c_str());
    }
    const CommandLine line = parse(argc, argv);
    if (line.help) {
        std::fputs(kUsageText, stdout);
        return kUpgraded;
    }
    // The usage goes to standard error: standard output stays as documented
    // (empty without an argument).
    if (!line.error.empty()) {
        std::fprintf(stderr, "zylflash: %s\n%s", line.error.c_str(), kUsageText);
        return kUsage;
    }

    const std::string name = line.ini;
    const std::string iniPath = isAbsolutePath(name) ? name : currentDirectory() + pathSeparator() + prefix + name;
    if (iniPath.size() > kMaxPath) {
        std::printf("%s INI file path is too long.\n", errorPrefix());
        return kFailed;
    }
    // A missing or unreadable INI file runs as documented (every file "None")
    // but is reported and fails the run.
    IniFile ini;
    const bool iniRead = readIni(iniPath, ini);
    if (!iniRead) std::fprintf(stderr, "zylflash: cannot read the INI file %s\n", iniPath.c_str());
    const UpgradeSettings settings = readSettings(ini);
    // An INI file that names no firmware file (a wrong file, or one with the
    // section names misspelt) also runs as documented, sending nothing, and
    // fails the run.
    const bool namesFirmware =
        std::any_of(settings.files.begin(), settings.files.end(), [](const FirmwareFile &f) { return f.wanted(); });
    if (iniRead && !namesFirmware)
        std::fprintf(stderr,
                     "zylflash: the INI file %s names no firmware file (FILEPATH in [USB], [MAIN], [DSP] or "
                     "[TABLE]); nothing is sent\n",
                     iniPath.c_str());
    Flasher flasher(settings, line.serial);

    clearScreen();
    std::printf("KORVAN ZYL-R7310 Firmware Package Upgrade\n");
    std::printf("Do not switch the printer off or unplug its cable until the upgrade has finished.\n");
    std::printf("\n");

    if (!flasher.checkFiles()) {
        std::printf("\n\nHit any key please\n");
        waitForKey();
        return kFailed;
    }
    flasher.listFiles();
    const bool upgraded = flasher.downloadPhase();
    return upgraded && iniRead && namesFirmware ? kUpgraded : kFailed;
}
