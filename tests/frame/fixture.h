#pragma once
// Fixture of the frame tests: one SDK copy from a test directory, the in-test
// device library reset, fresh log and device directories.

#include <cstdlib>
#include <memory>

#include "sdk.h"

namespace ztest {

inline int threadId()
{
    return static_cast<int>(::gettid());
}

class SdkTest : public ::testing::Test {
protected:
    void load(const char *dirName, const char *file = "libR7310usb.so")
    {
        m_logDir = freshDirectory("log");
        m_deviceDir = freshDirectory("dev");
        ::setenv("ZYLUSB_LOG_DIR", m_logDir.c_str(), 1);
        ::setenv("QORUSB_DEVICE_DIR", m_deviceDir.c_str(), 1);
        m_sdk = std::make_unique<Sdk>(std::string(ZTEST_SDK_ROOT) + "/" + dirName, file);
        ASSERT_NE(m_sdk->library, nullptr);
        if (m_sdk->fakeqor_reset != nullptr) m_sdk->fakeqor_reset();
    }

    // Adds a printer answering with the given label; serials are unique per process.
    int addPrinter(const char *label, int mode = FAKE_ANSWER, const char *vid = "7d3a", const char *pid = "0b52")
    {
        std::string serial = uniqueSerial(static_cast<char>('A' + m_printers++));
        return m_sdk->fakeqor_add(vid, pid, serial.c_str(), label, mode);
    }

    void TearDown() override
    {
        if (m_sdk && m_sdk->library != nullptr) {
            m_sdk->zylusb_close();
            uint16_t code = 0;
            m_sdk->zylusb_ReleaseThread(&code);
        }
        if (m_sdk && m_sdk->fakeqor_reset != nullptr) m_sdk->fakeqor_reset();
    }

    using Counts = std::pair<uint16_t, uint16_t>;
    Counts attachCount()
    {
        uint16_t count = 0xBEEF, max = 0xBEEF;
        EXPECT_EQ(m_sdk->zylusb_AttachThreadCount(&count, &max), 1);
        return {count, max};
    }

    // Runs fn on a thread of its own and waits for it.
    template <typename Fn>
    void onOtherThread(Fn fn)
    {
        std::thread t(fn);
        t.join();
    }

    std::unique_ptr<Sdk> m_sdk;
    std::string m_logDir;
    std::string m_deviceDir;
    int m_printers = 0;
};

}  // namespace ztest
