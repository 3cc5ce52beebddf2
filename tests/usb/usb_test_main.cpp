// Entry point of the USB tests. umockdev redirects /sys, /dev and udev
// events through a preloaded library; the process that owns the testbed must
// run under it itself (sending uevents depends on it), so the program starts
// itself again under the preload, as umockdev-wrapper would. The address
// sanitizer then no longer comes first in the library order, which it
// accepts once told so.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    const char *preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "libumockdev-preload")) {
        std::string value = "libumockdev-preload.so.0";
        if (preload && *preload) value += std::string(":") + preload;
        ::setenv("LD_PRELOAD", value.c_str(), 1);
        std::string asan = "verify_asan_link_order=0";
        if (const char *old = std::getenv("ASAN_OPTIONS"); old && *old) asan = std::string(old) + ":" + asan;
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        ::execv("/proc/self/exe", argv);
        std::perror("cannot start again under the umockdev preload");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
