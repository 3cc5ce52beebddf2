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
        dir = fs::temp_directory_path() / ("zyltest-devchange-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        ::setenv("QORUSB_DEVICE_DIR", dir.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }
    static void touch(const fs::path &p) { std::ofstream(p).put('x'); }
    fs::path dir;
};

TEST_F(DeviceChange, CreateAndRemoveAreChangesAndNothingElseIs)
{
    fs::create_directories(dir);
    DeviceChangeSource source;
    EXPECT_FALSE(source.poll());
    touch(dir / "7d3a-0b52-AB000001.sock");
    EXPECT_TRUE(source.poll());
    EXPECT_FALSE(source.poll());
    fs::remove(dir / "7d3a-0b52-AB000001.sock");
    EXPECT_TRUE(source.poll());
    EXPECT_FALSE(source.poll());
}

TEST_F(DeviceChange, ADirectoryMadeLaterOrMadeAgainIsWatched)
{
    DeviceChangeSource source;  // the directory does not exist yet
    EXPECT_FALSE(source.poll());
    fs::create_directories(dir);
    EXPECT_TRUE(source.poll());  // it appeared
    touch(dir / "a.sock");
    EXPECT_TRUE(source.poll());
    fs::remove_all(dir);
    EXPECT_TRUE(source.poll());
    fs::create_directories(dir);
    source.poll();
    touch(dir / "b.sock");
    EXPECT_TRUE(source.poll());
}

}  // namespace
