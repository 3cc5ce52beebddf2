#pragma once
// Test helper: loads a test copy of an SDK library (and the in-test device
// library beside it) from one test output directory, resolving the exports
// by name. Each directory's copy has its own process state.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zylusb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fakes/fake_qorusb.h"

namespace ztest {

// One entry per line; clang-format would fold them unevenly.
// clang-format off
#define ZTEST_EXPORTS(X)        \
    X(zylusb_MakeThread)        \
    X(zylusb_open)              \
    X(zylusb_close)             \
    X(zylusb_ReleaseThread)     \
    X(zylusb_listupPrinter)     \
    X(zylusb_listupPrinterLbl)  \
    X(zylusb_selectPrinter)     \
    X(zylusb_selectPrinterLbl)  \
    X(zylusb_status)            \
    X(zylusb_statusAll)         \
    X(zylusb_AttachThreadCount) \
    X(zylusb_getPrinterInfo)    \
    X(zylusb_setmtf)            \
    X(zylusb_makeGamma)         \
    X(zylusb_startpage)         \
    X(zylusb_write)             \
    X(zylusb_copies)

#define ZTEST_MAINTE_EXPORTS(X) \
    X(zylusb_openDownload)      \
    X(zylusb_listupPrinterSN)   \
    X(zylusb_selectPrinterSN)   \
    X(zylusb_CommandTest7)      \
    X(zylusb_SendCommand)       \
    X(zylusb_resetPrinter2)     \
    X(zylusb_getEeprom)
// clang-format on

#define ZTEST_FAKE(X) \
    X(fakeqor_reset) X(fakeqor_add) X(fakeqor_unplug) X(fakeqor_openDevices) X(fakeqor_openCalls) X(fakeqor_closedPipes)

struct Sdk {
#define ZTEST_MEMBER(n) decltype(&::n) n = nullptr;
    ZTEST_EXPORTS(ZTEST_MEMBER)
    ZTEST_MAINTE_EXPORTS(ZTEST_MEMBER)
    ZTEST_FAKE(ZTEST_MEMBER)
#undef ZTEST_MEMBER
    void *library = nullptr;
    void *fake = nullptr;

    // dir: the test output directory; file: libR7310usb.so or libR7310Mainte.so.
    Sdk(const std::string &dir, const char *file)
    {
        const std::string fakePath = dir + "/libQorUsbCtrl.so";
        if (std::filesystem::exists(fakePath)) fake = ::dlopen(fakePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        library = ::dlopen((dir + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) ADD_FAILURE() << ::dlerror();
#define ZTEST_RESOLVE(n) n = reinterpret_cast<decltype(n)>(library ? ::dlsym(library, #n) : nullptr);
        ZTEST_EXPORTS(ZTEST_RESOLVE)
        ZTEST_MAINTE_EXPORTS(ZTEST_RESOLVE)
#undef ZTEST_RESOLVE
#define ZTEST_RESOLVE_FAKE(n) n = reinterpret_cast<decltype(n)>(fake ? ::dlsym(fake, #n) : nullptr);
        ZTEST_FAKE(ZTEST_RESOLVE_FAKE)
#undef ZTEST_RESOLVE_FAKE
    }
};

// A serial number of 8 characters unique to this process and tag, so that
// named mutexes never collide with other tests running at the same time.
inline std::string uniqueSerial(char tag)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%07d", tag, static_cast<int>(::getpid() % 10000000));
    return buf;
}

// A fresh empty directory under the system's temporary folder.
inline std::string freshDirectory(const char *what)
{
    auto dir =
        std::filesystem::temp_directory_path() / (std::string("zyltest-") + what + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Waits until pred() holds, at most timeoutMs; returns whether it held.
template <typename Pred>
bool eventually(Pred pred, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a log file with each line's time stamp cut off.
inline std::vector<std::string> logLinesWithoutTime(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        // "[YYYY/MM/DD hh:mm:ss.mmm  < ..." -> "< ..."
        if (line.size() > 26 && line[0] == '[' && line[5] == '/' && line[24] == ' ') line = line.substr(26);
        lines.push_back(line);
    }
    return lines;
}

inline std::string logFileOf(const std::string &dir, int tid)
{
    return dir + "/ZylUsbLog-" + std::to_string(tid) + "-" + std::to_string(::getpid()) + ".txt";
}

}  // namespace ztest
