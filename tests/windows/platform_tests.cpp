// The platform layer's Windows tests, run under Wine: the program is also its
// own second process (a "--child-..." first argument, see child_process.h).
// The cases shared with Linux come from tests/platform.

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

int main(int argc, char **argv)
{
    if (argc >= 2 && std::string(argv[1]).rfind("--child-", 0) == 0) return ztest::runChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
