// zylcmd: sends one universal command, given as hexadecimal digits on the
// command line, to the first printer through libR7310usb and prints the bytes
// written and the bytes of the answer.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hex_command.h"
#include "zylusb.h"

namespace {

void printUsage() {
    std::printf("ZYL-R7310 SERIES UNIVERSAL COMMAND TOOL.\n");
    std::printf("For service use with ZYL-R7310 printers; commands are sent to the printer unchecked.\n");
    std::printf("\n");
    std::printf("syntax: zylcmd <command str>\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        printUsage();
        return -1;
    }

    const zyl::cmd::HexCommand command = zyl::cmd::parseHexCommand(argv[1]);
    if (command.cut)
        std::fprintf(stderr, "zylcmd: only the first %u digits of the command string are used\n",
                     static_cast<unsigned>(zyl::cmd::kMaxDigits));
    for (uint32_t i = 0; i < command.count; ++i)
        std::printf("W[%02u] : %02Xh (%02u)\n", static_cast<unsigned>(i), command.bytes[i], command.bytes[i]);

    uint16_t result = 0;
    if (!zylusb_open(&result)) {
        std::printf("can not open the ZYL-R7310 printer.: %d\n", static_cast<int>(result));
        return 0;
    }

    uint8_t request[1 + zyl::cmd::kMaxCommandBytes] = {};
    request[0] = static_cast<uint8_t>(command.count);
    std::memcpy(request + 1, command.bytes, command.count);
    uint8_t answer[256] = {};
    uint8_t answerLength = 0;
    uint16_t commandResult = 0;
    // The library takes the length's low 8 bits: a request of 256 bytes (255
    // command bytes) counts as 0 and is refused without being sent.
    zylusb_universal_command(request, command.count + 1, answer, &answerLength, &commandResult);
    for (uint32_t i = 0; i < answerLength; ++i)
        std::printf("R[%02u] : %02Xh (%02u)\n", static_cast<unsigned>(i), answer[i], answer[i]);
    zylusb_close();
    return 0;
}
