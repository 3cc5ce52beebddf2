#pragma once
// One virtual printer for a whole test program, found by libR7310Mainte.so
// through QORUSB_DEVICE_DIR, with the library's diagnostic log switched on
// into a directory of its own; helpers to read what the printer kept and
// what the library logged.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "virtual_printer.h"
#include "zylusb.h"

namespace zyltest {

class MaintPrinter {
public:
    static void start(VirtualPrinterOptions options = {})
    {
        printer() = std::make_unique<VirtualPrinter>(std::move(options));
        logDir() = std::filesystem::path(printer()->deviceDir()).parent_path() / "zyl-log";
        std::filesystem::create_directories(logDir());
        setenv("QORUSB_DEVICE_DIR", printer()->deviceDir().c_str(), 1);
        setenv("ZYLUSB_LOG_DIR", logDir().c_str(), 1);
    }
    static void stop() { printer().reset(); }

    static VirtualPrinter &get() { return *printer(); }

    // The 38-byte firmware record the printer keeps for component 1-7, from
    // its state file.
    static std::vector<uint8_t> firmwareRecord(int component)
    {
        std::ifstream in(printer()->statePath());
        const std::string key = "firmware" + std::to_string(component);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string name, hex;
            fields >> name >> hex;
            if (name != key) continue;
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            return bytes;
        }
        return {};
    }

    // The record once it equals `expected` (the printer stores it shortly
    // after the last byte arrives), or what it holds after `timeout`.
    static std::vector<uint8_t> firmwareRecordOnceEqual(int component, const std::vector<uint8_t> &expected,
                                                        std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<uint8_t> now = firmwareRecord(component);
        while (now != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = firmwareRecord(component);
        }
        return now;
    }

    // Everything the library logged so far, all files together.
    static std::string logText()
    {
        std::string all;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(logDir(), ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }
    static void clearLog()
    {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(logDir(), ec))
            std::filesystem::remove(entry.path(), ec);
    }

private:
    static std::unique_ptr<VirtualPrinter> &printer()
    {
        static std::unique_ptr<VirtualPrinter> p;
        return p;
    }
    static std::filesystem::path &logDir()
    {
        static std::filesystem::path d;
        return d;
    }
};

// A firmware record as a file carries it: "ZYLFWINF", then the 38 bytes
// (name 8, type 16, date 10, major, minor, 2 zero bytes), zero padding to 64.
inline std::vector<uint8_t> firmwareTrailer(const std::string &name, const std::string &type, const std::string &date,
                                            uint8_t major, uint8_t minor)
{
    std::vector<uint8_t> t(64, 0);
    std::copy_n("ZYLFWINF", 8, t.begin());
    std::copy(name.begin(), name.end(), t.begin() + 8);
    std::copy(type.begin(), type.end(), t.begin() + 16);
    std::copy(date.begin(), date.end(), t.begin() + 32);
    t[42] = major;
    t[43] = minor;
    return t;
}

inline std::vector<uint8_t> recordOf(const std::vector<uint8_t> &trailer)
{
    return std::vector<uint8_t>(trailer.begin() + 8, trailer.begin() + 46);
}

// Opens the library for download around one test.
class DownloadSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_openDownload(-1, &code), 1) << "code " << code;
        ASSERT_EQ(code, 0);
    }
    void TearDown() override { zylusb_close(); }
};

}  // namespace zyltest
