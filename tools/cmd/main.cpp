// zylcmd: sends one universal command, given as hexadecimal digits on the
// command line, to a printer through libR7310usb and prints the bytes
// written and the bytes of the answer.
//
// Exit code: 0 answered; 1 the printer cannot be opened or chosen, or the
// command failed (why on standard error); 2 an unknown option; -1 (255) no
// command string.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "hex_command.h"
#include "printer_serial.h"
#include "zylusb.h"
#include "zylusb_result.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNoCommand = -1;
// The longest request zylusb_universal_command takes: the count byte and the
// command bytes.
constexpr unsigned kMaxRequest = 247;

void printTitle(std::FILE *out)
{
    std::fprintf(out, "ZYL-R7310 SERIES UNIVERSAL COMMAND TOOL.\n");
    std::fprintf(out, "For service use with ZYL-R7310 printers; commands are sent to the printer unchecked.\n");
    std::fprintf(out, "\n");
    std::fprintf(out, "syntax: zylcmd <command str>\n");
}

void printOptions(std::FILE *out)
{
    std::fprintf(out, "        zylcmd [-s|--serial S] <command str>   send to the printer with serial number S\n"
                      "        zylcmd -h|--help | --version\n"
                      "Characters that are no hexadecimal digits are read as 0 (with a warning).\n"
                      "Exit code: 0 answered, 1 no printer or the command failed, 2 unknown option.\n");
}

struct CommandLine {
    const char *command = nullptr;
    const char *serial = nullptr;
    bool help = false;
    bool version = false;
    std::string error;
};

// Options may stand anywhere; the first other argument is the command
// string, later ones are ignored.
CommandLine parse(int argc, char **argv)
{
    CommandLine c;
    bool optionsEnd = false;
    for (int i = 1; i < argc && c.error.empty(); ++i) {
        const char *a = argv[i];
        if (optionsEnd || a[0] != '-' || a[1] == '\0') {
            if (c.command == nullptr) c.command = a;
        } else if (std::strcmp(a, "--") == 0) {
            optionsEnd = true;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            c.help = true;
        } else if (std::strcmp(a, "--version") == 0) {
            c.version = true;
        } else if (std::strcmp(a, "-s") == 0 || std::strcmp(a, "--serial") == 0) {
            if (i + 1 < argc)
                c.serial = argv[++i];
            else
                c.error = std::string(a) + " needs a serial number";
        } else {
            c.error = std::string("unknown option ") + a;
        }
    }
    return c;
}

// How a character that is no digit is named in the warning.
std::string shown(char c)
{
    char buf[8];
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c'", c);
    else
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
    return buf;
}

}  // namespace

int main(int argc, char **argv)
{
    const CommandLine line = parse(argc, argv);
    // Everything but a command is answered before the library is touched.
    if (!line.error.empty()) {
        std::fprintf(stderr, "zylcmd: %s\n", line.error.c_str());
        printOptions(stderr);
        return kUsage;
    }
    if (line.help) {
        printTitle(stdout);
        printOptions(stdout);
        return kDone;
    }
    if (line.version) {
        std::printf("zylcmd %s\n", ZYLCMD_VERSION);
        return kDone;
    }
    if (line.command == nullptr) {
        printTitle(stdout);
        return kNoCommand;
    }

    const zyl::cmd::HexCommand command = zyl::cmd::parseHexCommand(line.command);
    if (command.cut)
        std::fprintf(stderr, "zylcmd: only the first %u digits of the command string are used\n",
                     static_cast<unsigned>(zyl::cmd::kMaxDigits));
    for (char c : command.notDigits)
        std::fprintf(stderr, "zylcmd: %s is not a hexadecimal digit and is read as 0\n", shown(c).c_str());
    for (uint32_t i = 0; i < command.count; ++i)
        std::printf("W[%02u] : %02Xh (%02u)\n", static_cast<unsigned>(i), command.bytes[i], command.bytes[i]);

    uint16_t result = 0;
    if (!zylusb_open(&result)) {
        std::printf("can not open the ZYL-R7310 printer.: %d\n", static_cast<int>(result));
        return kFailed;
    }
    if (line.serial != nullptr) {
        std::string found;
        if (!zyl::cmd::selectPrinterBySerial(line.serial, found)) {
            std::fflush(stdout);
            std::fprintf(stderr, "zylcmd: no printer has the serial number %s (found: %s)\n", line.serial,
                         found.empty() ? "none" : found.c_str());
            zylusb_close();
            return kFailed;
        }
    }

    uint8_t request[1 + zyl::cmd::kMaxCommandBytes] = {};
    request[0] = static_cast<uint8_t>(command.count);
    std::memcpy(request + 1, command.bytes, command.count);
    uint8_t answer[256] = {};
    uint8_t answerLength = 0;
    uint16_t commandResult = 0;
    // The library takes the length's low 8 bits: a request of 256 bytes (255
    // command bytes) counts as 0 and is refused without being sent.
    const bool answered =
        zylusb_universal_command(request, command.count + 1, answer, &answerLength, &commandResult) != 0;
    for (uint32_t i = 0; i < answerLength; ++i)
        std::printf("R[%02u] : %02Xh (%02u)\n", static_cast<unsigned>(i), answer[i], answer[i]);
    zylusb_close();
    if (!answered) {
        // Standard output stays as documented; why it failed goes beside it.
        std::fflush(stdout);
        if (commandResult == ZYLUSB_PARAMETER_ERROR && command.count + 1 > kMaxRequest)
            std::fprintf(stderr,
                         "zylcmd: %u command bytes are too many: the library takes at most %u (with the count byte "
                         "in front, %u), so nothing was sent\n",
                         static_cast<unsigned>(command.count), kMaxRequest - 1, kMaxRequest);
        else
            std::fprintf(stderr, "zylcmd: the command failed: %u %s\n", static_cast<unsigned>(commandResult),
                         zylusb_resultTextAny(commandResult));
    }
    return answered ? kDone : kFailed;
}
