// zyl-printer-ctl: sends one command line to a virtual printer's control
// socket and prints the answer line. Exits 1 when the answer is "error ...",
// 2 when the printer cannot be reached.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "zyl_version.h"

#include "control_client.h"

namespace {

void usage()
{
    std::fputs("usage: zyl-printer-ctl [--dir DIR] [--serial SERIAL] [--vid HEX --pid HEX] [--socket PATH] COMMAND...\n"
               "  DIR defaults to $QORUSB_DEVICE_DIR or /run/qorusb (then /tmp/qorusb); without --serial the\n"
               "  only printer in DIR is used. Commands: state, media, remaining, hang, delay, short,\n"
               "  oversize, reply, badblock, empty, debuglog, stats, jobs, unplug, replug, quit.\n",
               stderr);
}

// Every entry ending in .ctl counts; a missing or unreadable directory gives an empty list because
// the error code replaces the exception.
std::vector<std::string> controlSockets(const std::string &dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".ctl") found.push_back(entry.path().string());
    return found;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string dir, serial, vid = "7d3a", pid = "0b52", socket;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value; an option given last without a value
        // prints usage and exits with 2.
        auto value = [&](std::string &into) {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            into = argv[++i];
        };
        // Once the first command word is seen, every later argument is a word, even one spelled
        // like an option.
        if (!words.empty())
            words.push_back(a);
        else if (a == "--dir")
            value(dir);
        else if (a == "--serial")
            value(serial);
        else if (a == "--vid")
            value(vid);
        else if (a == "--pid")
            value(pid);
        else if (a == "--socket")
            value(socket);
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--version") {
            std::printf("zyl-printer-ctl %s\n", ZYL_VERSION);
            return 0;
        } else
            words.push_back(a);
    }
    if (words.empty()) {
        usage();
        return 2;
    }
    // With --socket the directory search is skipped entirely.
    if (socket.empty()) {
        std::vector<std::string> dirs;
        if (!dir.empty())
            dirs.push_back(dir);
        else {
            const char *env = std::getenv("QORUSB_DEVICE_DIR");
            if (env && *env) dirs.push_back(env);
            dirs.push_back("/run/qorusb");
            dirs.push_back("/tmp/qorusb");
        }
        for (const std::string &d : dirs) {
            if (!serial.empty()) {
                // A serial names the socket directly as <vid>-<pid>-<serial>.ctl, with vid and pid
                // pasted in exactly as typed.
                std::string path = d + "/" + vid + "-" + pid + "-" + serial + ".ctl";
                if (std::filesystem::exists(path)) {
                    socket = path;
                    break;
                }
            } else {
                auto found = controlSockets(d);
                // Directories are tried in order; the first one holding exactly one control socket
                // is used, and an empty one passes to the next.
                if (found.size() == 1) {
                    socket = found[0];
                    break;
                }
                // Several sockets in one directory end the search instead of falling through to
                // the next directory.
                if (found.size() > 1) {
                    std::fprintf(stderr, "zyl-printer-ctl: several printers in %s; choose one with --serial\n",
                                 d.c_str());
                    return 2;
                }
            }
        }
        if (socket.empty()) {
            std::fprintf(stderr, "zyl-printer-ctl: no virtual printer%s%s found\n", serial.empty() ? "" : " ",
                         serial.c_str());
            return 2;
        }
    }
    std::string line;
    // The words are rejoined with single spaces, so the arguments state and media become "state
    // media".
    for (const std::string &w : words) line += (line.empty() ? "" : " ") + w;
    auto answer = zylemu::controlRequest(socket, line);
    if (!answer) {
        std::fprintf(stderr, "zyl-printer-ctl: no answer from %s\n", socket.c_str());
        return 2;
    }
    std::printf("%s\n", answer->c_str());
    // rfind at position 0 tests for a prefix, so any answer starting with "error" exits with 1.
    return answer->rfind("error", 0) == 0 ? 1 : 0;
}
