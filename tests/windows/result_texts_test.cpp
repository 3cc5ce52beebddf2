// zylflash's result-code texts on Windows: the string resources generated
// from the kit's table, read through the tool's own lookup, give for every
// 16-bit code exactly what the table gives.

#include <gtest/gtest.h>

#include <string>

#include "result_texts.h"
#include "zylusb_result.h"

namespace {

TEST(ResultTextResources, EveryCodeGivesTheTextOfTheTable)
{
    unsigned withText = 0;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const char *table = zylusb_resultText(static_cast<uint16_t>(code));
        const char *resource = zylflash::resultText(static_cast<uint16_t>(code));
        if (table == nullptr) {
            EXPECT_EQ(resource, nullptr) << "code " << code << ": " << resource;
            continue;
        }
        ++withText;
        ASSERT_NE(resource, nullptr) << "code " << code << " has no resource";
        EXPECT_EQ(std::string(resource), table) << "code " << code;
    }
    EXPECT_EQ(withText, unsigned{ZYLUSB_RESULT_TEXT_COUNT});
}

}  // namespace
