// The device-change source: entries created or removed in the device
// directory are changes; a directory that appears later, or is removed and
// made again, is watched as well.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/platform.h"

using namespace zyl::platform;
namespace fs = std::filesystem;

namespace {

class DeviceChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("zyltest-devchange-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        ::setenv("QORUSB_DEVICE_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    static void touch(const fs::path &p) { std::ofstream(p).put('x'); }
    fs::path m_dir;
};

TEST_F(DeviceChange, CreateAndRemoveAreChangesAndNothingElseIs)
{
    fs::create_directories(m_dir);
    DeviceChangeSource source;
    EXPECT_FALSE(source.poll());
    touch(m_dir / "7d3a-0b52-AB000001.sock");
    EXPECT_TRUE(source.poll());
    EXPECT_FALSE(source.poll());
    fs::remove(m_dir / "7d3a-0b52-AB000001.sock");
    EXPECT_TRUE(source.poll());
    EXPECT_FALSE(source.poll());
}

TEST_F(DeviceChange, ADirectoryMadeLaterOrMadeAgainIsWatched)
{
    DeviceChangeSource source;  // the directory does not exist yet
    EXPECT_FALSE(source.poll());
    fs::create_directories(m_dir);
    EXPECT_TRUE(source.poll());  // it appeared
    touch(m_dir / "a.sock");
    EXPECT_TRUE(source.poll());
    fs::remove_all(m_dir);
    EXPECT_TRUE(source.poll());
    fs::create_directories(m_dir);
    source.poll();
    touch(m_dir / "b.sock");
    EXPECT_TRUE(source.poll());
}

}  // namespace
