// A printer that stops answering, through a copy of the SDK library built
// with short worker time-outs (1 s) from the same sources.

#include <chrono>
#include <fstream>
#include <sstream>

#include "control_fixture.h"

namespace ctltest {
namespace {

// All diagnostic log text written by this process's threads so far.
std::string processLog(const std::string &dir)
{
    std::string all;
    const std::string suffix = "-" + std::to_string(::getpid()) + ".txt";
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SilentPrinter : public Printers {
protected:
    void SetUp() override
    {
        startPrinters({{'H', "HANGING"}});
        openSdk();
    }
};

TEST_F(SilentPrinter, ReadTimesOutWith2600AndLaterReadsAreNotLogged)
{
    uint16_t code = 0xFFFF;
    ASSERT_EQ(zylusb_status(&code), 1);
    const std::string before = processLog(m_logDir);
    const size_t receivedBefore = count(before, "< Receive Message >");
    ASSERT_GT(receivedBefore, 0u) << "reads are logged while the read pipe is alive";

    ASSERT_EQ(printer(0).control("hang").rfind("ok", 0), 0u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zylusb_status(&code), 0);
    EXPECT_EQ(code, 2600);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 900) << "the read waited for its time-out";

    // The printer answers again; the read pipe is marked dead for the rest of
    // the process, so worker reads no longer write receive entries.
    EXPECT_EQ(zylusb_status(&code), 1);
    EXPECT_EQ(code, 0);
    const std::string after = processLog(m_logDir);
    EXPECT_NE(after.find("[UsbRecv::WaitForSingleObject] WAIT_TIMEOUT..."), std::string::npos);
    EXPECT_EQ(count(after, "< Receive Message >"), receivedBefore);
    EXPECT_EQ(count(after, "< Send Command > Get Status Command"),
              count(before, "< Send Command > Get Status Command") + 2);
}

}  // namespace
}  // namespace ctltest
