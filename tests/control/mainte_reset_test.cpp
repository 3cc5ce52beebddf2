// The maintenance library's reset with a caller's value, which the printer
// receives unchanged.

#include "control_fixture.h"

namespace ctltest {
namespace {

class MainteReset : public Printers {
protected:
    void SetUp() override
    {
        startPrinters({{'R', "RESET-2"}});
        openSdk();
    }
};

TEST_F(MainteReset, PassesTheValueThroughUnlessThePrinterIsUnreachable)
{
    uint16_t code = 0xFFFF;
    std::vector<uint8_t> curve(1536, 0x42);
    ASSERT_EQ(zylusb_setPrinterToneCurve(1, curve.data(), &code), 1);
    ASSERT_EQ(printer(0).control("state error 6 5").rfind("ok", 0), 0u);

    struct Case {
        const char *control;  // prepares the status check's answer, or null
        uint32_t type;
        int ok;
        uint16_t code;
    };
    const Case cases[] = {
        {"reply 3", 3, 0, 2600},  // status unreachable: nothing sent
        {nullptr, 0x104, 1, 0},   // low 8 bits: 4, the default tone curves
        {nullptr, 3, 1, 0},       // printer reset: the error state is cleared
        {nullptr, 9, 1, 0},       // a value the printer ignores, passed unvalidated
    };
    for (const Case &c : cases) {
        if (c.control != nullptr) {
            ASSERT_EQ(printer(0).control(c.control).rfind("ok", 0), 0u);
        }
        const long before = std::max(printer(0).stat("Reset_Command"), 0L);
        EXPECT_EQ(zylusb_resetPrinter2(c.type, &code), c.ok) << c.type;
        EXPECT_EQ(code, c.code) << c.type;
        EXPECT_EQ(std::max(printer(0).stat("Reset_Command"), 0L) - before, c.ok ? 1 : 0) << c.type;
    }
    uint8_t value = 0xEE;
    std::vector<uint8_t> back(1536);
    ASSERT_EQ(zylusb_getPrinterToneCurve(1, back.data(), &value, &code), 1);
    EXPECT_EQ(value, 0) << "reset 4 restored the default curves";
    EXPECT_EQ(zylusb_status(&code), 1) << "reset 3 cleared the error state";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace ctltest
