// The device-watch thread: a printer that disappears (its device entry
// removed from the device directory) is closed and deselected within a few
// polls of the device-change source.

#include <filesystem>
#include <fstream>

#include "fixture.h"

using namespace ztest;

namespace {

constexpr int kReactionDeadlineMs = 3000;  // the watch polls every 200 ms

class DeviceWatch : public SdkTest {
protected:
    void SetUp() override { load("full"); }

    // What a device entry appearing or going away looks like to the watch.
    void touchDeviceDir(const char *name)
    {
        const auto path = std::filesystem::path(m_deviceDir) / name;
        if (std::filesystem::exists(path))
            std::filesystem::remove(path);
        else
            std::ofstream(path).put('x');
    }

    bool deselected()
    {
        uint16_t code = 0;
        return m_sdk->zylusb_selectPrinter(255, &code) == 255 && code == 1008;
    }
};

TEST_F(DeviceWatch, PullingTheSelectedPrinterClosesItsPipesAndDeselectsIt)
{
    addPrinter("WATCHED");
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    ASSERT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 0);
    ASSERT_EQ(m_sdk->fakeqor_openDevices(), 1);

    m_sdk->fakeqor_unplug(0);
    touchDeviceDir("7d3a-0b52-GONE0000.sock");
    EXPECT_TRUE(eventually([&] { return deselected(); }, kReactionDeadlineMs));
    EXPECT_TRUE(eventually([&] { return m_sdk->fakeqor_openDevices() == 0; }, kReactionDeadlineMs));
    const int closedByWatch = m_sdk->fakeqor_closedPipes();
    EXPECT_EQ(closedByWatch, 2);  // the write and the read pipe

    // The close that follows never closes those pipes a second time.
    m_sdk->zylusb_close();
    EXPECT_EQ(m_sdk->fakeqor_closedPipes(), closedByWatch);
}

TEST_F(DeviceWatch, PullingAnotherPrinterKeepsTheSelection)
{
    addPrinter("STAYS");
    addPrinter("LEAVES");
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    m_sdk->fakeqor_unplug(1);
    touchDeviceDir("changed");
    ASSERT_TRUE(eventually([&] { return m_sdk->fakeqor_openDevices() == 1; }, kReactionDeadlineMs));
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(255, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_sdk->zylusb_selectPrinter(1, &code), 255);
    EXPECT_EQ(code, 1008);
    uint8_t ids[128];
    EXPECT_EQ(m_sdk->zylusb_listupPrinter(ids), 1);
}

TEST_F(DeviceWatch, ADeviceDirectoryThatIsRemovedAndMadeAgainIsStillWatched)
{
    addPrinter("REBORN");
    uint16_t code = 0;
    ASSERT_EQ(m_sdk->zylusb_open(&code), 1);
    std::filesystem::remove_all(m_deviceDir);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the watch notices the removal
    std::filesystem::create_directories(m_deviceDir);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // and watches the new directory
    m_sdk->fakeqor_unplug(0);
    touchDeviceDir("7d3a-0b52-GONE0000.sock");
    EXPECT_TRUE(eventually([&] { return deselected(); }, kReactionDeadlineMs));
}

}  // namespace
