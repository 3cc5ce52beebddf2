#pragma once
// Fixture of the USB tests: a umockdev testbed with one emulated printer
// plugged in, zyl-usb-broker running as a real process on it (under the
// same preload), and the SDK pointed at the broker's device directory.

#include <gtest/gtest.h>
#include <umockdev.h>
#include <zylusb.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "child_process.h"
#include "emulated_usb_printer.h"

namespace usbtest {

inline bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Chooses the first paper entry the printer offers (4x6 on a fresh printer),
// as an application does before its first page.
inline bool selectFirstPaper() {
    constexpr uint32_t PINFTAG_PAPER = 0;  // the paper list of zylusb_getPrinterInfo
    uint8_t list[101] = {};
    uint32_t length = sizeof list;
    if (!zylusb_getPrinterInfo(PINFTAG_PAPER, list, &length) || list[0] == 0) return false;
    uint32_t entryLength = 10;
    uint16_t code = 0xFFFF;
    return zylusb_setPrinterInfo(PINFTAG_PAPER, list + 1, &entryLength, &code) == 1;
}

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zyl-usb-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        deviceDir = root + "/qorusb";
        std::filesystem::create_directories(deviceDir);
        bed = umockdev_testbed_new();
        ::setenv("QORUSB_DEVICE_DIR", deviceDir.c_str(), 1);
    }

    void TearDown() override {
        if (broker && broker->running()) {
            auto status = broker->terminate(10000);
            int code = -1;
            EXPECT_TRUE(status && zylemu::ChildProcess::exitedNormally(*status, &code) && code == 0)
                << "the broker did not stop cleanly\n" << brokerLog();
        }
        broker.reset();
        printers.clear();
        if (bed) g_object_unref(bed);
        if (!std::getenv("ZYL_KEEP_TEST_DIRS")) {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    }

    // A serial of its own for every printer: the SDK's named mutex is named
    // after it and shared by every process on the machine.
    static std::string freshSerial() {
        static std::mt19937 gen(std::random_device{}() ^ uint32_t(::getpid()));
        static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
        std::string s = "U";
        for (int i = 0; i < 7; ++i) s += digits[gen() % (sizeof digits - 1)];
        return s;
    }

    EmulatedUsbPrinter &addPrinter(EmulatedPrinterOptions options = {}) {
        if (options.usbSerial.empty()) options.usbSerial = freshSerial();
        const std::string dir = root + "/printer" + std::to_string(printers.size() + 1);
        printers.push_back(std::make_unique<EmulatedUsbPrinter>(bed, dir, options));
        printers.back()->plug();
        return *printers.back();
    }

    void startBroker(int transferTimeoutMs = 1000) {
        broker = std::make_unique<zylemu::ChildProcess>();
        ASSERT_TRUE(broker->start(ZYL_USB_BROKER,
                                  {"--foreground", "--verbose", "--dir", deviceDir, "--transfer-timeout-ms",
                                   std::to_string(transferTimeoutMs)},
                                  root + "/broker.log"));
    }

    std::string socketPath(const std::string &serial, const char *ids = "7d3a-0b52") const {
        return deviceDir + "/" + ids + "-" + serial + ".sock";
    }

    bool waitForSocket(const std::string &path, bool present, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return waitFor([&] { return std::filesystem::exists(path) == present; }, timeout);
    }

    std::string brokerLog() const {
        std::ifstream in(root + "/broker.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string root, deviceDir;
    UMockdevTestbed *bed = nullptr;
    std::vector<std::unique_ptr<EmulatedUsbPrinter>> printers;
    std::unique_ptr<zylemu::ChildProcess> broker;
};

}  // namespace usbtest
