// Every command of the printer through a raw SEQPACKET connection to the
// running daemon: the request bytes and the exact reply bytes, then the
// error replies.

#include <gtest/gtest.h>

#include "raw_client.h"
#include "virtual_printer.h"

using namespace emutest;

namespace {

class Commands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { printer_ = new zyltest::VirtualPrinter(); }
    static void TearDownTestSuite() {
        delete printer_;
        printer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(printer_->control("state ready"), "ok ready");
        link_ = std::make_unique<Link>(printer_->socketPath());
        ASSERT_TRUE(link_->connected());
    }
    static zyltest::VirtualPrinter *printer_;
    std::unique_ptr<Link> link_;
};
zyltest::VirtualPrinter *Commands::printer_ = nullptr;

TEST_F(Commands, GetStatusOfAFreshPrinter) {
    Bytes reply = link_->exchange({0x01, 0x00, 0x00, 0x00});
    ASSERT_EQ(reply.size(), 51u);
    EXPECT_EQ(head(reply), header(1, 0, 0, 0, 0x00, 41));
}

}  // namespace
