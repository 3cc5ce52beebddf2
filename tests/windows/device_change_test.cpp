// The device-change source on Windows: a hidden "STATIC" window of the thread
// that makes it, which sees the WM_DEVICECHANGE / DBT_DEVNODES_CHANGED
// broadcast of another process (sent or posted) and nothing else.

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/platform.h"

using namespace zyl::platform;
using ztest::ChildProcess;

namespace {

constexpr WPARAM kDevNodesChanged = 0x0007;  // DBT_DEVNODES_CHANGED
constexpr WPARAM kConfigChanged = 0x0018;    // DBT_CONFIGCHANGED

BOOL CALLBACK collectStaticWindow(HWND window, LPARAM list)
{
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, 32);
    if (::lstrcmpiW(className, L"STATIC") == 0) reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

// The "STATIC" windows of the calling thread (Windows may add windows of its
// own to a thread's first window, such as the input method's).
std::vector<HWND> staticWindowsOfThisThread()
{
    std::vector<HWND> found;
    ::EnumThreadWindows(::GetCurrentThreadId(), collectStaticWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(DeviceChangeWindow, IsAHiddenStaticWindowOfItsThreadThatGoesWithTheSource)
{
    ASSERT_TRUE(staticWindowsOfThisThread().empty());
    {
        DeviceChangeSource source;
        const std::vector<HWND> windows = staticWindowsOfThisThread();
        ASSERT_EQ(windows.size(), 1u) << "no window (is the prefix's graphics driver set to null?)";
        EXPECT_FALSE(::IsWindowVisible(windows[0]));
        EXPECT_EQ(::GetParent(windows[0]), nullptr) << "a top-level window: broadcasts reach only those";
        EXPECT_FALSE(source.poll()) << "nothing happened yet";
    }
    EXPECT_TRUE(staticWindowsOfThisThread().empty());
}

struct BroadcastCase {
    const char *name;
    const char *how;  // "send" (as the system does) or "post"
    WPARAM event;
    bool change;
};

void PrintTo(const BroadcastCase &c, std::ostream *os)
{
    *os << c.name;
}

class Broadcasts : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(Broadcasts, FromAnotherProcessAreChangesOnlyForDevNodesChanged)
{
    const BroadcastCase &c = GetParam();
    DeviceChangeSource source;
    ChildProcess sender;
    ASSERT_TRUE(sender.start("broadcast", std::string(c.how) + " " + std::to_string(c.event)));
    // A sent broadcast waits until this thread's poll hands it to the window.
    bool changed = false;
    DWORD code = 1;
    for (int i = 0; i < 500 && !sender.waitExit(0, &code); ++i) {
        changed = source.poll() || changed;
        ::Sleep(20);
    }
    ASSERT_FALSE(sender.running()) << "the broadcast never came through";
    EXPECT_EQ(code, 0u) << "the sender failed";
    changed = source.poll() || changed;  // a posted one may still be queued
    EXPECT_EQ(changed, c.change);
    EXPECT_FALSE(source.poll()) << "a change is reported once";
}

INSTANTIATE_TEST_SUITE_P(Table, Broadcasts,
                         ::testing::Values(BroadcastCase{"SentDevNodesChanged", "send", kDevNodesChanged, true},
                                           BroadcastCase{"PostedDevNodesChanged", "post", kDevNodesChanged, true},
                                           BroadcastCase{"SentOtherEvent", "send", kConfigChanged, false}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(DeviceChangeWindow, AMessageForTheWindowFromAnotherThreadOfTheProcessIsAChangeToo)
{
    DeviceChangeSource source;
    const std::vector<HWND> windows = staticWindowsOfThisThread();
    ASSERT_EQ(windows.size(), 1u);
    HWND window = windows[0];
    LRESULT sent = 0;
    std::thread sender([&] {
        DWORD_PTR result = 0;
        sent = ::SendMessageTimeoutW(window, WM_DEVICECHANGE, kDevNodesChanged, 0, SMTO_NORMAL, 10000, &result);
    });
    bool changed = false;
    for (int i = 0; i < 500 && !changed; ++i) {
        changed = source.poll();
        ::Sleep(10);
    }
    sender.join();
    EXPECT_NE(sent, 0);
    EXPECT_TRUE(changed);
}

}  // namespace
