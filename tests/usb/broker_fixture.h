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

inline bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Chooses the first paper entry the printer offers (4x6 on a fresh printer),
// as an application does before its first page.
inline bool selectFirstPaper()
{
    constexpr uint32_t kPinftagPaper = 0;  // the paper list of zylusb_getPrinterInfo
    uint8_t list[101] = {};
    uint32_t length = sizeof list;
    if (!zylusb_getPrinterInfo(kPinftagPaper, list, &length) || list[0] == 0) return false;
    uint32_t entryLength = 10;
    uint16_t code = 0xFFFF;
    return zylusb_setPrinterInfo(kPinftagPaper, list + 1, &entryLength, &code) == 1;
}

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zyl-usb-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_deviceDir = m_root + "/qorusb";
        std::filesystem::create_directories(m_deviceDir);
        m_bed = umockdev_testbed_new();
        ::setenv("QORUSB_DEVICE_DIR", m_deviceDir.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_broker && m_broker->running()) {
            auto status = m_broker->terminate(10000);
            int code = -1;
            EXPECT_TRUE(status && zylemu::ChildProcess::exitedNormally(*status, &code) && code == 0)
                << "the broker did not stop cleanly\n"
                << brokerLog();
        }
        m_broker.reset();
        m_printers.clear();
        if (m_bed) g_object_unref(m_bed);
        if (!std::getenv("ZYL_KEEP_TEST_DIRS")) {
            std::error_code ec;
            std::filesystem::remove_all(m_root, ec);
        }
    }

    // A serial of its own for every printer: the SDK's named mutex is named
    // after it and shared by every process on the machine.
    static std::string freshSerial()
    {
        static std::mt19937 gen(std::random_device{}() ^ uint32_t(::getpid()));
        static const char digits[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
        std::string s = "U";
        for (int i = 0; i < 7; ++i) s += digits[gen() % (sizeof digits - 1)];
        return s;
    }

    EmulatedUsbPrinter &addPrinter(EmulatedPrinterOptions options = {})
    {
        if (options.usbSerial.empty()) options.usbSerial = freshSerial();
        const std::string dir = m_root + "/printer" + std::to_string(m_printers.size() + 1);
        m_printers.push_back(std::make_unique<EmulatedUsbPrinter>(m_bed, dir, options));
        m_printers.back()->plug();
        return *m_printers.back();
    }

    void startBroker(int transferTimeoutMs = 1000)
    {
        m_broker = std::make_unique<zylemu::ChildProcess>();
        ASSERT_TRUE(m_broker->start(ZYL_USB_BROKER,
                                    {"--foreground", "--verbose", "--dir", m_deviceDir, "--transfer-timeout-ms",
                                     std::to_string(transferTimeoutMs)},
                                    m_root + "/broker.log"));
    }

    std::string socketPath(const std::string &serial, const char *ids = "7d3a-0b52") const
    {
        return m_deviceDir + "/" + ids + "-" + serial + ".sock";
    }

    bool waitForSocket(const std::string &path, bool present,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return waitFor([&] { return std::filesystem::exists(path) == present; }, timeout);
    }

    std::string brokerLog() const
    {
        std::ifstream in(m_root + "/broker.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_root, m_deviceDir;
    UMockdevTestbed *m_bed = nullptr;
    std::vector<std::unique_ptr<EmulatedUsbPrinter>> m_printers;
    std::unique_ptr<zylemu::ChildProcess> m_broker;
};

}  // namespace usbtest
