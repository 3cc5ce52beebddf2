// zylflash end to end: the real program, run in a directory of its own
// against a virtual printer, its console output compared line by line. The
// count-down segments of a line (rewritten in place with '\r') are checked
// for their order and removed before the comparison.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bounded_call.h"
#include "virtual_printer.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Each count-down segment starts with this text, followed by the seconds and " sec.  "; run() uses
// it to tell count-down segments from the rest of a line.
const std::string kCountDown = "Waiting for the printer to finish rewriting firmware.  Remaining ";
const std::string kErrorPrefix = "Error\xEF\xBC\x9A";

// One virtual printer for the whole test program, made on the first call and kept until exit. Each
// test sees what earlier tests left in it, so tests compare its counters before and after a run
// rather than with fixed values.
zyltest::VirtualPrinter &printer()
{
    static zyltest::VirtualPrinter p;
    return p;
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path &path, const std::string &content)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(path, std::ios::binary) << content;
}

// A firmware file of n bytes ending in its 64-byte record.
Bytes firmwareFile(uint32_t n, const std::string &name, const std::string &type, uint8_t major, uint8_t minor)
{
    // Filler bytes are i*13+n cut to a byte, so they depend on both the index and the size. n must
    // be at least 64, because the last 64 bytes are overwritten by the record.
    Bytes data(n);
    for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 13 + n);
    // Record layout: an 8-byte marker at 0, the name at 8 (room for 8 bytes), the type at 16 (16
    // bytes), the date at 32 (10 bytes), then the major and minor version bytes at 42 and 43; the
    // rest stays zero. A longer name or type runs into the next field.
    Bytes trailer(64, 0);
    std::copy_n("ZYLFWINF", 8, trailer.begin());
    std::copy(name.begin(), name.end(), trailer.begin() + 8);
    std::copy(type.begin(), type.end(), trailer.begin() + 16);
    std::copy_n("2026/12/01", 10, trailer.begin() + 32);
    trailer[42] = major;
    trailer[43] = minor;
    std::copy(trailer.begin(), trailer.end(), data.end() - 64);
    return data;
}

// The printer's record for a component, from its state file.
std::string stateRecordHex(const std::string &statePath, int component)
{
    // Each record line is "firmware<n> " followed by hex. substr(10) skips that prefix, which is
    // 10 characters only for a one-digit component. When no line matches, the result is an empty
    // string.
    std::istringstream in(readFile(statePath));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("firmware" + std::to_string(component) + " ", 0) == 0) return line.substr(10);
    return {};
}

std::string hexOf(const Bytes &b, size_t from, size_t n)
{
    static const char *d = "0123456789abcdef";
    std::string s;
    // Gives two lowercase hex digits per byte, high nibble first; bytes 0x0A and 0xBC give "0abc".
    // from+n must stay within b.
    for (size_t i = from; i < from + n; ++i) {
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}

// What one run left behind: its output split into lines with the count-downs taken out, its exit
// status and its standard error.
struct FlashRun {
    Lines lines;                               // output lines, count-down segments removed
    std::vector<std::vector<int>> countDowns;  // the seconds shown, per count-down line
    // True only when std::system returned 0, that is, when the shell ran and the program exited
    // with 0.
    bool exitedZero = false;
    // The exit status, or -1 when the process did not exit normally, as when timeout kills it.
    int exitCode = -1;
    std::string errors;  // standard error
};

// A scratch directory to run zylflash in.
class FlashDir {
public:
    FlashDir()
    {
        // Each FlashDir takes the next number, so the directories of one process never collide.
        // They sit beside the shared printer's device directory, not inside it.
        static int n = 0;
        m_dir = fs::path(printer().deviceDir()).parent_path() / ("flash-" + std::to_string(n++));
        fs::create_directories(m_dir);
    }
    ~FlashDir()
    {
        // remove_all with an error_code does not throw, so a failing cleanup cannot throw out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path &dir() const { return m_dir; }
    void write(const std::string &name, const std::string &content) const { writeFile(m_dir / name, content); }
    void write(const std::string &name, const Bytes &content) const
    {
        writeFile(m_dir / name, std::string(content.begin(), content.end()));
    }

    // Runs zylflash with the arguments ("{dir}" stands for the directory)
    // against the printers of deviceDir (by default the shared printer's).
    FlashRun run(std::string args, const std::string &deviceDir = printer().deviceDir()) const
    {
        // Each "{dir}" is replaced by the scratch directory, so "{dir}/up.ini" becomes an absolute
        // path. The search starts again from the front after each replacement.
        for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, m_dir.string());
        const fs::path out = m_dir / "stdout.txt";
        // A run that hangs is ended, so the test fails instead of waiting.
        const std::string command = "cd '" + m_dir.string() + "' && QORUSB_DEVICE_DIR='" + deviceDir +
                                    "' timeout -s KILL 60 '" + ZYLFLASH_BIN + "' " + args + " > '" + out.string() +
                                    "' 2> '" + (m_dir / "stderr.txt").string() + "' < /dev/null";
        FlashRun r;
        // The program runs in the scratch directory, so relative names on the command line and in
        // the INI file resolve there. Standard input is /dev/null, so a read for a key gets end of
        // file at once instead of waiting.
        const int status = std::system(command.c_str());
        r.exitedZero = status == 0;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.errors = readFile(m_dir / "stderr.txt");
        std::istringstream text(readFile(out));
        // Each output line is split at '\r'. Segments that start with kCountDown give their
        // seconds and must end in " sec.  ", and the remaining segments are joined with '|'. For
        // "A\r<count-down>2 sec.  \rB", seconds becomes {2} and the kept line is "A|B".
        for (std::string line; std::getline(text, line);) {
            std::string kept;
            std::vector<int> seconds;
            std::istringstream segments(line);
            for (std::string segment; std::getline(segments, segment, '\r');) {
                if (segment.rfind(kCountDown, 0) == 0) {
                    seconds.push_back(std::atoi(segment.c_str() + kCountDown.size()));
                    EXPECT_EQ(segment.substr(segment.find(" sec.")), " sec.  ");
                    continue;
                }
                kept += kept.empty() ? segment : "|" + segment;
            }
            // A line keeps its place in lines even when it held only count-down segments, in which
            // case it is empty. countDowns gets an entry only for lines that had any.
            if (!seconds.empty()) r.countDowns.push_back(seconds);
            r.lines.push_back(kept);
        }
        return r;
    }

private:
    fs::path m_dir;
};

// Sets every wait to 0 so that runs do not pause after each download; it is appended to the INI
// texts below that download.
const char *kIniTimes =
    "[TIME]\nUSB_WAIT_TIME=0\nMAIN_WAIT_TIME=0\nDSP_WAIT_TIME=0\nTABLE_WAIT_TIME=0\nDISP_WAIT_TIME=0\n";

// The opening lines of a run, ending in a blank line.
Lines header()
{
    return {"KORVAN ZYL-R7310 Firmware Package Upgrade",
            "Do not switch the printer off or unplug its cable until the upgrade has finished.", ""};
}

// The lines after the header when one printer is detected: each component's chosen path ("None"
// when not set) with a trailing blank, then the detection count and the start message. Tests with
// two printers replace the count line, which is second from the end.
Lines listing(const std::string &usb, const std::string &main, const std::string &dsp, const std::string &table)
{
    return {"Lists the files used to upgrade the firmware.",
            "USB:   " + usb + " ",
            "MAIN:  " + main + " ",
            "DSP:   " + dsp + " ",
            "TABLE: " + table + " ",
            "",
            "Detected 1 printer(s)",
            "Start downloading..."};
}

// Joins the per-piece "Sent" segments with '|', as run() joins '\r' segments, and ends with
// "|Finished." plus padding blanks. ({4096, 8192}, 53) gives two Sent segments, each count
// right-aligned in 12 columns, then "|Finished." and 53 blanks.
std::string sentLine(std::vector<uint32_t> counts, int padding)
{
    std::string s;
    for (uint32_t c : counts) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Sent %12u byte(s) ", c);
        s += s.empty() ? std::string(buf) : "|" + std::string(buf);
    }
    return s + "|Finished." + std::string(static_cast<size_t>(padding), ' ');
}

// Copies a and appends b, so header() + listing(...) + Lines{...} builds one expected list from
// left to right.
Lines operator+(Lines a, const Lines &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every file of a complete upgrade goes in, the versions shown are those of
// the files, and the printer still has them after a restart.
TEST(Zylflash, UpgradesAllFourProgramsAndShowsTheirVersions)
{
    FlashDir d;
    // The USB file is 8192 bytes, two 4096-byte pieces, so its line shows two Sent segments; each
    // other file is reported in a single segment.
    const Bytes usb = firmwareFile(8192, "USBCTRL", "USB CONTROLLER", 0x01, 0x23);
    const Bytes main = firmwareFile(100000, "MAINPRG", "MAIN PROGRAM", 0x04, 0x56);
    const Bytes dsp = firmwareFile(12288, "DSPPRG", "DSP PROGRAM", 0x07, 0x89);
    const Bytes table = firmwareFile(4100, "TABLESET", "TABLE DATA", 0x0A, 0xBC);
    d.write("usb.bin", usb);
    d.write("main.bin", main);
    d.write("dsp.bin", dsp);
    d.write("table.bin", table);
    d.write("up.ini", std::string("[USB]\nFILEPATH=usb.bin\n[MAIN]\nFILEPATH=main.bin\n[DSP]\nFILEPATH=dsp.bin\n"
                                  "[TABLE]\nFILEPATH=table.bin\n") +
                          kIniTimes);

    const FlashRun r = d.run("up.ini");
    EXPECT_TRUE(r.exitedZero);
    // Verification lists MAIN, DSP, USB and TABLE in that order, not in download order. Each
    // version is shown as two two-digit lowercase hex bytes, so 0x0A and 0xBC show as 0a.bc.
    const Lines expected = header() + listing("usb.bin", "main.bin", "dsp.bin", "table.bin") +
                           Lines{"Downloading USB file... [usb.bin]",
                                 sentLine({4096, 8192}, 53),
                                 "",
                                 "",
                                 "Downloading MAIN file... [main.bin]",
                                 sentLine({100000}, 50),
                                 "",
                                 "",
                                 "Downloading DSP file... [dsp.bin]",
                                 sentLine({12288}, 49),
                                 "",
                                 "",
                                 "Downloading TABLE file... [table.bin]",
                                 sentLine({4100}, 51),
                                 "",
                                 "",
                                 "Completed firmware upgrade.",
                                 "verifying the information on the upgraded firmware.",
                                 "----- MAIN -----",
                                 "Program Name  = MAINPRG",
                                 "Program Type  = MAIN PROGRAM",
                                 "Create Date   = 2026/12/01",
                                 "Version       = 04.56 ",
                                 "",
                                 "----- DSP -----",
                                 "Program Name  = DSPPRG",
                                 "Program Type  = DSP PROGRAM",
                                 "Create Date   = 2026/12/01",
                                 "Version       = 07.89 ",
                                 "",
                                 "----- USB -----",
                                 "Program Name  = USBCTRL",
                                 "Program Type  = USB CONTROLLER",
                                 "Create Date   = 2026/12/01",
                                 "Version       = 01.23 ",
                                 "",
                                 "----- TABLE -----",
                                 "Program Name  = TABLESET",
                                 "Program Type  = TABLE DATA",
                                 "Create Date   = 2026/12/01",
                                 "Version       = 0a.bc ",
                                 ""};
    EXPECT_EQ(r.lines, expected);
    // A wait of 0 shows at most one count-down line per file, at 0: when the
    // millisecond clock ticks before the first look the wait is already over
    // and nothing is shown.
    EXPECT_LE(r.countDowns.size(), 4u);
    for (const std::vector<int> &shown : r.countDowns) EXPECT_EQ(shown, std::vector<int>{0});

    // The records are read from the state file after the restart, so they must have been kept
    // across it.
    printer().restart();
    const std::string state = printer().statePath();
    // Components 2, 4, 6 and 7 are matched with MAIN, DSP, USB and TABLE. Each record is the 38
    // trailer bytes that start at offset 8, that is, 56 bytes before the end of the file: name,
    // type, date, the two version bytes and two more.
    EXPECT_EQ(stateRecordHex(state, 2), hexOf(main, main.size() - 56, 38));
    EXPECT_EQ(stateRecordHex(state, 4), hexOf(dsp, dsp.size() - 56, 38));
    EXPECT_EQ(stateRecordHex(state, 6), hexOf(usb, usb.size() - 56, 38));
    EXPECT_EQ(stateRecordHex(state, 7), hexOf(table, table.size() - 56, 38));
}

// The README's path: firmware files from scripts/make-firmware and the
// example INI file (its waits set to 0); the verification block shows the
// versions the files carry.
TEST(Zylflash, FilesFromMakeFirmwareWithTheExampleIni)
{
    FlashDir d;
    // Builds the firmware files and upgrade.ini in the scratch directory with the kit's script.
    // Its output is discarded and only its exit status is checked.
    const std::string make = std::string("'") + ZYL_SOURCE_DIR + "/scripts/make-firmware' --version 04.02 " +
                             "--dsp-version 1.f --date 2026/05/06 '" + d.dir().string() + "' > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string ini = readFile(d.dir() / "upgrade.ini");
    ASSERT_NE(ini.find("[TIME]"), std::string::npos);
    // Each number after a _WAIT_TIME= becomes 0. "$01" is capture group 1 written with two digits,
    // so the 0 after it is a literal character.
    ini = std::regex_replace(ini, std::regex("(_WAIT_TIME=)[0-9]+"), "$010");
    d.write("upgrade.ini", ini);

    const FlashRun r = d.run("upgrade.ini");
    // Only the lines after the verification heading are compared, so the download part of the
    // output is not checked here.
    const auto at = std::find(r.lines.begin(), r.lines.end(), "verifying the information on the upgraded firmware.");
    ASSERT_NE(at, r.lines.end());
    const Lines shown(at + 1, r.lines.end());
    // The versions come from the script's options: --version 04.02 for three programs, and
    // --dsp-version 1.f, which shows as 01.0f for DSP.
    const Lines expected = {"----- MAIN -----",
                            "Program Name  = MAINPRG",
                            "Program Type  = MAIN PROGRAM",
                            "Create Date   = 2026/05/06",
                            "Version       = 04.02 ",
                            "",
                            "----- DSP -----",
                            "Program Name  = DSPPRG",
                            "Program Type  = DSP PROGRAM",
                            "Create Date   = 2026/05/06",
                            "Version       = 01.0f ",
                            "",
                            "----- USB -----",
                            "Program Name  = USBCTRL",
                            "Program Type  = USB CONTROLLER",
                            "Create Date   = 2026/05/06",
                            "Version       = 04.02 ",
                            "",
                            "----- TABLE -----",
                            "Program Name  = TABLESET",
                            "Program Type  = TABLE DATA",
                            "Create Date   = 2026/05/06",
                            "Version       = 04.02 ",
                            ""};
    EXPECT_EQ(shown, expected);
    // The USB program is a whole number of 4096-byte pieces.
    EXPECT_EQ(fs::file_size(d.dir() / "usb.bin") % 4096, 0u);
}

// One table of shorter runs: what is in the directory, the INI file, how the
// printer behaves, and the lines expected.
struct FlashCase {
    const char *name;
    // Files written into the scratch directory before the run, each with its name and content.
    std::vector<std::pair<std::string, Bytes>> files;
    // Written as up.ini only when not empty, so rows with no INI text leave no such file.
    std::string ini;
    std::string printerState;  // control command before the run ("" for none)
    std::string args;
    Lines expected;
    long downloads;  // data phases the printer completes
    // Rows are filled in field order, so a row that stops after downloads expects exit code 0.
    int exitCode = 0;
    // An empty string is found in any text, so rows that give no errors do not check standard
    // error.
    std::string errors = {};  // a part of standard error ("{devices}": the device directory)
    bool noPrinter = false;   // run against an empty device directory
};

// Bytes of no text format, the same every run.
std::string randomBytes(size_t n)
{
    // A 32-bit xorshift generator with a fixed seed, so the bytes are the same on each run; each
    // character is the top byte of the state after one step.
    std::string bytes(n, '\0');
    uint32_t x = 2463534242u;
    for (char &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::vector<FlashCase> flashCases()
{
    const Bytes main = firmwareFile(6000, "MAINPRG", "MAIN PROGRAM", 1, 2);
    // 5000 bytes make one full 4096-byte piece and a short last piece of 904.
    const Bytes oddUsb = firmwareFile(5000, "USBCTRL", "USB CONTROLLER", 3, 4);
    const std::string onlyMain = std::string("[MAIN]\nFILEPATH=main.bin\n") + kIniTimes;
    return {
        {"only_main",
         {{"main.bin", main}},
         onlyMain,
         "",
         "up.ini",
         header() + listing("None", "main.bin", "None", "None") +
             Lines{"No usb downloadFile...", "Downloading MAIN file... [main.bin]", sentLine({6000}, 50), "", "",
                   "No dsp downloadFile...", "No Table downloadFile...", ""},
         1},
        {"missing_file_at_start",
         {{"main.bin", main}},
         std::string("[MAIN]\nFILEPATH=main.bin\n[DSP]\nFILEPATH=absent.bin\n") + kIniTimes,
         "",
         "up.ini",
         header() + Lines{"File Data Open Error ", " DSP program file size error.", "", "", "Hit any key please"},
         0,
         1},
        {"usb_file_shorter_than_its_trailer",
         {{"usb.bin", Bytes(63, 1)}},
         std::string("[USB]\nFILEPATH=usb.bin\n") + kIniTimes,
         "",
         "up.ini",
         header() + Lines{"USB program file size error.", "", "", "Hit any key please"},
         0,
         1},
        // The last USB piece goes out short: only what is left of the file.
        {"usb_file_not_a_multiple_of_4096",
         {{"usb.bin", oddUsb}},
         std::string("[USB]\nFILEPATH=usb.bin\n") + kIniTimes,
         "",
         "up.ini",
         header() + listing("usb.bin", "None", "None", "None") +
             Lines{"Downloading USB file... [usb.bin]", sentLine({4096, 5000}, 53), "", "", "No main downloadFile...",
                   "No dsp downloadFile...", "No Table downloadFile...", ""},
         1,
         0,
         "USB: 4096 of 5000 bytes sent (81%)\nUSB: 5000 of 5000 bytes sent (100%)\n"},
        {"failing_download",
         {{"main.bin", main}},
         onlyMain,
         "state error 6 1",
         "up.ini",
         header() + listing("None", "main.bin", "None", "None") +
             Lines{"No usb downloadFile...", "Downloading MAIN file... [main.bin]",
                   kErrorPrefix + " Failed to transferring to download start mode(3200)"},
         0,
         1},
        {"no_ini_file",
         {},
         "",
         "",
         "absent.ini",
         header() + listing("None", "None", "None", "None") +
             Lines{"No usb downloadFile...", "No main downloadFile...", "No dsp downloadFile...",
                   "No Table downloadFile...", ""},
         0,
         1,
         "zylflash: cannot read the INI file "},
        {"no_argument", {}, "", "", "", {}, 0, 2, "usage: zylflash [--serial S] <INI file>"},
        {"ini_path_too_long",
         {},
         "",
         "",
         std::string(300, 'x') + ".ini",
         {kErrorPrefix + " INI file path is too long."},
         0,
         1},
        // An absolute INI path is used as given.
        {"absolute_ini_path",
         {{"main.bin", main}},
         onlyMain,
         "",
         "{dir}/up.ini",
         header() + listing("None", "main.bin", "None", "None") +
             Lines{"No usb downloadFile...", "Downloading MAIN file... [main.bin]", sentLine({6000}, 50), "", "",
                   "No dsp downloadFile...", "No Table downloadFile...", ""},
         1,
         0,
         "MAIN: 6000 of 6000 bytes sent (100%)"},
        // An INI path that is no file: as documented for a missing one, but failing.
        {"ini_is_a_directory",
         {},
         "",
         "",
         ".",
         header() + listing("None", "None", "None", "None") +
             Lines{"No usb downloadFile...", "No main downloadFile...", "No dsp downloadFile...",
                   "No Table downloadFile...", ""},
         0,
         1,
         "zylflash: cannot read the INI file "},
        // An INI file that names no firmware file runs as documented, sends
        // nothing, says why and fails (it exited 0).
        {"ini_of_random_bytes",
         {{"main.bin", main}},
         randomBytes(2048),
         "",
         "up.ini",
         header() + listing("None", "None", "None", "None") +
             Lines{"No usb downloadFile...", "No main downloadFile...", "No dsp downloadFile...",
                   "No Table downloadFile...", ""},
         0,
         1,
         "names no firmware file"},
        {"ini_with_times_only",
         {{"main.bin", main}},
         kIniTimes,
         "",
         "up.ini",
         header() + listing("None", "None", "None", "None") +
             Lines{"No usb downloadFile...", "No main downloadFile...", "No dsp downloadFile...",
                   "No Table downloadFile...", ""},
         0,
         1,
         "names no firmware file"},
        {"ini_with_a_misspelt_section",
         {{"main.bin", main}},
         std::string("[MIAN]\nFILEPATH=main.bin\n") + kIniTimes,
         "",
         "up.ini",
         header() + listing("None", "None", "None", "None") +
             Lines{"No usb downloadFile...", "No main downloadFile...", "No dsp downloadFile...",
                   "No Table downloadFile...", ""},
         0,
         1,
         "names no firmware file"},
        {"no_printer",
         {{"main.bin", main}},
         onlyMain,
         "",
         "up.ini",
         header() + Lines{"Lists the files used to upgrade the firmware.", "USB:   None ", "MAIN:  main.bin ",
                          "DSP:   None ", "TABLE: None ", kErrorPrefix + " Cannot open the USB port(1004)"},
         0,
         1,
         "zylflash: no printer found in {devices} (QORUSB_DEVICE_DIR), nothing was upgraded\n",
         true},
        {"serial_of_no_attached_printer",
         {{"main.bin", main}},
         onlyMain,
         "",
         "--serial ZZ000000 up.ini",
         header() + listing("None", "main.bin", "None", "None") +
             Lines{kErrorPrefix + " no printer has the serial number ZZ000000 (found: ZV000001)"},
         0,
         1},
        {"unknown_option", {}, onlyMain, "", "--fast up.ini", {}, 0, 2, "zylflash: unknown option --fast"},
        {"help",
         {},
         "",
         "",
         "--help",
         {"usage: zylflash [--serial S] <INI file>", "  --serial S   upgrade only the printer with serial number S",
          "               (without it every detected printer is upgraded)", "  -h, --help   this text",
          "  --version    the kit's version", "Exit code: 0 upgraded, 1 failed, 2 wrong command line."},
         0},
    };
}

// Runs each FlashCase row as its own test, named by the row's name field.
class ZylflashRuns : public ::testing::TestWithParam<FlashCase> {};

TEST_P(ZylflashRuns, PrintsTheExpectedLines)
{
    const FlashCase &c = GetParam();
    FlashDir d;
    for (const auto &[name, bytes] : c.files) d.write(name, bytes);
    // Rows with empty ini text write no up.ini, so a run that names it finds no file.
    if (!c.ini.empty()) d.write("up.ini", c.ini);
    if (!c.printerState.empty()) {
        // The reply to the state command must start with "ok", otherwise the row stops before the
        // run.
        ASSERT_EQ(printer().control(c.printerState).rfind("ok", 0), 0u);
    }
    // The shared printer's downloads counter is also raised by other tests, so only the difference
    // made by this run is checked.
    const long downloads = printer().stat("downloads");

    // Made for every row, but used only by noPrinter rows, as a device directory that holds no
    // printer.
    const fs::path empty = d.dir() / "no-devices";
    fs::create_directories(empty);
    const FlashRun r = c.noPrinter ? d.run(c.args, empty.string()) : d.run(c.args);
    // Puts the printer back to ready whatever the row set, so an error state does not carry into
    // the next row or test; the reply is not checked.
    printer().control("state ready");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.lines, c.expected);
    std::string errors = c.errors;
    const std::string deviceDir = c.noPrinter ? empty.string() : printer().deviceDir();
    // Each "{devices}" becomes the directory the run actually used, for example no-devices in the
    // no_printer row.
    for (size_t at; (at = errors.find("{devices}")) != std::string::npos;) errors.replace(at, 9, deviceDir);
    // The expected text need only appear somewhere in standard error.
    EXPECT_NE(r.errors.find(errors), std::string::npos) << r.errors;
    EXPECT_EQ(printer().stat("downloads"), downloads + c.downloads);
}

// Test names are taken from the row names, so the names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ZylflashRuns, ::testing::ValuesIn(flashCases()),
                         [](const auto &p) { return std::string(p.param.name); });

// Files that are no firmware program are refused before the printer is
// asked: an empty file is a size error, and only regular files are opened
// (a FIFO would block the open, /dev/null reads as empty).
TEST(Zylflash, EmptyAndNonRegularFilesAreRefusedBeforeTheDownload)
{
    FlashDir d;
    d.write("empty.bin", Bytes{});
    zyltest::Fifo fifo((d.dir() / "fifo.bin").string());
    ASSERT_TRUE(fifo.made());
    struct Case {
        std::string path;
        Lines expected;
    };
    // For paths that are not regular files, the size error follows the open error and begins with
    // a blank; the empty regular file prints the size error alone.
    const Lines sizeError = {" MAIN program file size error.", "", "", "Hit any key please"};
    const Case cases[] = {
        {"empty.bin", header() + Lines{"MAIN program file size error.", "", "", "Hit any key please"}},
        {"/dev/null", header() + Lines{"File Data Open Error "} + sizeError},
        {fifo.path(), header() + Lines{"File Data Open Error "} + sizeError},
        {d.dir().string(), header() + Lines{"File Data Open Error "} + sizeError},
    };
    // Each case rewrites up.ini and checks that neither the downloads nor the commands counter
    // moved, so the file was refused before any command went out.
    for (const Case &c : cases) {
        d.write("up.ini", "[MAIN]\nFILEPATH=" + c.path + "\n" + kIniTimes);
        const long downloads = printer().stat("downloads");
        const long commands = printer().stat("commands");
        const FlashRun r = d.run("up.ini");
        EXPECT_EQ(r.lines, c.expected) << c.path;
        EXPECT_EQ(printer().stat("downloads"), downloads) << c.path;
        EXPECT_EQ(printer().stat("commands"), commands) << c.path << ": the printer was contacted";
    }
}

// With two printers detected the whole sequence runs twice; each pass works
// on the printer the download open selects.
TEST(Zylflash, TwoPrintersTwoPasses)
{
    // A second printer in the same device directory, so the run detects two printers; it goes away
    // when this test ends.
    zyltest::VirtualPrinterOptions second;
    second.serial = "ZV000002";
    second.deviceDir = printer().deviceDir();
    zyltest::VirtualPrinter other(second);
    FlashDir d;
    d.write("main.bin", firmwareFile(7000, "MAINPRG", "MAIN PROGRAM", 2, 2));
    d.write("up.ini", std::string("[MAIN]\nFILEPATH=main.bin\n") + kIniTimes);
    // The two printers' counters are summed because the test does not check which printer each
    // pass picks; the two passes must add two downloads between them.
    const long downloads = printer().stat("downloads") + other.stat("downloads");

    const FlashRun r = d.run("up.ini");
    Lines expected = header() + listing("None", "main.bin", "None", "None");
    // The count line is second from the end of the listing; here it reports two printers.
    expected[expected.size() - 2] = "Detected 2 printer(s)";
    const Lines pass = {"No usb downloadFile...",
                        "Downloading MAIN file... [main.bin]",
                        sentLine({7000}, 50),
                        "",
                        "",
                        "No dsp downloadFile...",
                        "No Table downloadFile...",
                        ""};
    // The same pass lines appear once for each printer.
    expected = expected + pass + pass;
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(printer().stat("downloads") + other.stat("downloads"), downloads + 2);
}

// With --serial only that printer is upgraded, in one pass.
TEST(Zylflash, SerialUpgradesOnlyThatPrinter)
{
    // The second printer gets serial ZV000003, the one --serial names, so the run detects both
    // printers but downloads only to this one.
    zyltest::VirtualPrinterOptions second;
    second.serial = "ZV000003";
    second.deviceDir = printer().deviceDir();
    zyltest::VirtualPrinter other(second);
    FlashDir d;
    d.write("main.bin", firmwareFile(7000, "MAINPRG", "MAIN PROGRAM", 2, 3));
    d.write("up.ini", std::string("[MAIN]\nFILEPATH=main.bin\n") + kIniTimes);
    const long mine = printer().stat("downloads"), others = other.stat("downloads");

    const FlashRun r = d.run("--serial ZV000003 up.ini");
    Lines expected = header() + listing("None", "main.bin", "None", "None");
    expected[expected.size() - 2] = "Detected 2 printer(s)";
    expected = expected + Lines{"Upgrading the printer with serial number ZV000003 only.",
                                "No usb downloadFile...",
                                "Downloading MAIN file... [main.bin]",
                                sentLine({7000}, 50),
                                "",
                                "",
                                "No dsp downloadFile...",
                                "No Table downloadFile...",
                                ""};
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // The shared printer's download count is unchanged, while the chosen printer's count rises by
    // one.
    EXPECT_EQ(printer().stat("downloads"), mine);
    EXPECT_EQ(other.stat("downloads"), others + 1);
}

// A wait of 2500 ms counts down 2, 1, 0 in place, about two lines a second;
// the last line (0) comes once less than a second remains and is held for
// half a second.
TEST(Zylflash, CountDownRewritesItsLine)
{
    FlashDir d;
    d.write("main.bin", firmwareFile(3000, "MAINPRG", "MAIN PROGRAM", 1, 1));
    // Sets only the MAIN wait, 2500 ms, and a display wait of 0.
    d.write("up.ini", "[MAIN]\nFILEPATH=main.bin\n[TIME]\nMAIN_WAIT_TIME=2500\nDISP_WAIT_TIME=0\n");
    // The clock spans the whole process, start-up included, so only a lower bound of 2000 ms is
    // checked.
    const auto start = std::chrono::steady_clock::now();
    const FlashRun r = d.run("up.ini");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.countDowns.size(), 1u);
    const std::vector<int> &shown = r.countDowns[0];
    // 2500 ms shows first as 2, so the values 2, 1 and 0 give at least three entries, the first 2
    // and the last 0.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 2);
    EXPECT_EQ(shown.back(), 0);
    // Values may repeat but never rise.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i], shown[i - 1]);
    EXPECT_GE(took, std::chrono::milliseconds(2000));
}

}  // namespace
