// Every fault the virtual printer can inject, crossed with every kind of call,
// through a copy of libR7310Mainte with 1 s worker time-outs. Each cell must
// end as documented: within the worker time-out (a little more for calls
// that make several exchanges) with success or a documented code, or at once
// when the printer is gone. Afterwards the printer's mutex is free, the
// next call on the recovered printer works, and no page was changed: a page
// the printer wrote during the cell is exactly the page that was sent.

#include <signal.h>
#include <zylusb_result.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "bounded_call.h"
#include "child_process.h"
#include "control_fixture.h"
#include "sha256.h"

namespace ctltest {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A code the public header names (with or without a text of its own).
bool documented(uint16_t code)
{
    return code == 0 || zylusb_resultText(code) != nullptr ||
           (code >= ZYLUSB_BUSY_STATE_FIRST && code <= ZYLUSB_BUSY_STATE_LAST) ||
           (code >= ZYLUSB_PRINTER_STATE_FIRST && code <= ZYLUSB_PRINTER_STATE_LAST) ||
           (code >= ZYLUSB_USB_ERROR_FIRST && code <= ZYLUSB_USB_ERROR_LAST);
}

enum class FaultKind { Reply, Unplug, KillPrinter, KillHolder };

struct Fault {
    const char *name;
    FaultKind kind;
    const char *control;  // the control command of a reply fault
};

const Fault kFaults[] = {
    {"hang", FaultKind::Reply, "hang"},
    {"delay", FaultKind::Reply, "delay 300"},
    {"short", FaultKind::Reply, "short"},
    {"oversize", FaultKind::Reply, "oversize 400"},
    {"empty", FaultKind::Reply, "empty"},
    {"bad_block", FaultKind::Reply, "badblock"},
    {"error_reply", FaultKind::Reply, "reply 2"},
    {"unplug", FaultKind::Unplug, ""},
    {"printer_killed", FaultKind::KillPrinter, ""},
    {"mutex_holder_killed", FaultKind::KillHolder, ""},
};

class FaultMatrix : public Printers {
public:
    using Printers::printer;

    // One cell's outcome.
    struct Outcome {
        int ok = -1;
        uint16_t code = 0xFFFF;
    };
    // A kind of call: prepares (unfaulted), then the faulted part.
    struct Call {
        const char *name;
        bool downloadOpen;
        // The debug log delivers a block whose length byte disagrees and
        // reports it: true with 2600.
        bool successMayCarryCode;
        std::function<void(FaultMatrix &)> prepare;
        std::function<Outcome(FaultMatrix &)> run;
    };

    void SetUp() override { startPrinters({{'F', "FAULTS"}}); }

    void open(bool download)
    {
        uint16_t code = 0xFFFF;
        ASSERT_EQ(download ? zylusb_openDownload(-1, &code) : zylusb_open(&code), 1) << code;
        m_opened = true;
    }

    std::string mutexName() { return printerMutexName(printer(0).serial(), printer(0).deviceDir()); }

    // False when the fault cannot happen in this cell: no other client can
    // take the mutex while this process holds it for an open page.
    bool injectFault(const Fault &f)
    {
        switch (f.kind) {
        case FaultKind::Reply:
            EXPECT_EQ(printer(0).control(f.control).rfind("ok", 0), 0u) << f.control;
            break;
        case FaultKind::Unplug:
            EXPECT_EQ(printer(0).control("unplug").rfind("ok", 0), 0u);
            break;
        case FaultKind::KillPrinter:
            printer(0).kill();
            break;
        case FaultKind::KillHolder: {
            // Another client takes the printer's mutex and dies holding it.
            zylemu::ChildProcess holder;
            const std::string out = m_logDir + "/holder.out";
            std::remove(out.c_str());
            EXPECT_TRUE(holder.start(CONTROL_MUTEX_HOLDER, {mutexName()}, out));
            std::string line;
            for (int i = 0; i < 200 && line != "held"; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::ifstream in(out);
                std::getline(in, line);
            }
            holder.kill();
            return line == "held";
        }
        }
        return true;
    }

    bool gone(const Fault &f) const { return f.kind == FaultKind::Unplug || f.kind == FaultKind::KillPrinter; }

    // Another process can take the printer's mutex within 3 s.
    bool mutexFree()
    {
        zylemu::ChildProcess probe;
        const std::string out = m_logDir + "/probe.out";
        if (!probe.start(CONTROL_MUTEX_PROBE, {mutexName()}, out)) return false;
        const std::optional<int> status = probe.wait(10000);
        int exitCode = -1;
        return status && zylemu::ChildProcess::exitedNormally(*status, &exitCode) && exitCode == 0;
    }

    // A fresh printer process (faults cleared, state kept), listed and
    // selected again.
    void recover()
    {
        printer(0).restart();
        uint8_t ids[128];
        uint16_t listed = 0;
        for (int i = 0; i < 100 && listed != 1; ++i) {
            listed = zylusb_listupPrinter(ids);
            if (listed != 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(listed, 1);
        uint16_t code = 0xFFFF;
        ASSERT_EQ(zylusb_selectPrinter(ids[0], &code), ids[0]) << code;
    }

    // The first paper entry, selected; its image size.
    void selectFirstPaper()
    {
        selectFirstPaperPage(width, height);
        if (::testing::Test::HasFatalFailure()) return;
        image.assign(size_t(width) * height * 3, 0);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 131 + seed);
        ++seed;
    }

    void runMatrix(const Call &call)
    {
        open(call.downloadOpen);
        for (const Fault &f : kFaults) {
            SCOPED_TRACE(std::string(call.name) + " x " + f.name);
            expectedPages.clear();
            const size_t pagesBefore = printer(0).pages().size();
            call.prepare(*this);
            if (HasFatalFailure()) return;
            if (!injectFault(f)) {
                // Not applicable: end the cell's page and go on.
                uint16_t ignored = 0;
                zylusb_endpage(&ignored);
                recover();
                continue;
            }

            Outcome o;
            const auto began = Clock::now();
            const bool returned = zyltest::returnsWithin(
                std::chrono::seconds(30), [&] { o = call.run(*this); }, [&] { ::kill(printer(0).pid(), SIGKILL); });
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
            EXPECT_TRUE(returned) << "the call blocked";
            EXPECT_LT(took, gone(f) ? 3000 : 8000) << "the call went on too long";
            if (o.ok == 1) {
                if (call.successMayCarryCode) {
                    EXPECT_TRUE(documented(o.code)) << "code " << o.code;
                } else {
                    EXPECT_EQ(o.code, 0);
                }
            } else {
                EXPECT_NE(o.code, 0);
                EXPECT_TRUE(documented(o.code)) << "code " << o.code;
            }
            if (gone(f)) {
                EXPECT_EQ(o.ok, 0) << "a call on a gone printer succeeded";
            }
            if (call.downloadOpen) {
                uint16_t ignored = 0;
                zylusb_endDlMode(&ignored);
            }
            uint16_t ignored = 0;
            zylusb_endpage(&ignored);

            EXPECT_TRUE(mutexFree()) << "the printer's mutex is still held";

            // Pages written during the cell are the pages sent, unchanged.
            if (printer(0).running())
                printer(0).waitForPages(pagesBefore + expectedPages.size(), std::chrono::seconds(2));
            const auto pages = printer(0).pages();
            for (size_t k = pagesBefore; k < pages.size(); ++k) {
                const std::string sha = pages[k].json.at("sha256");
                bool known = false;
                for (const std::string &e : expectedPages) known = known || e == sha;
                EXPECT_TRUE(known) << "page " << pages[k].pngPath << " is not a page that was sent";
            }

            recover();
            if (HasFatalFailure()) return;
            uint16_t code = 0xFFFF;
            EXPECT_EQ(zylusb_status(&code), 1) << "the next call on the recovered printer, code " << code;
        }
    }

    uint16_t width = 0, height = 0;
    Bytes image;
    std::vector<std::string> expectedPages;  // SHA-256 of pages the cell may print
    uint8_t seed = 1;
};

FaultMatrix::Outcome okOr(int ok, uint16_t code)
{
    return {ok, code};
}

TEST_F(FaultMatrix, Status)
{
    runMatrix({"status", false, false, [](FaultMatrix &) {},
               [](FaultMatrix &) {
                   uint16_t code = 0xFFFF;
                   const int ok = zylusb_status(&code);
                   return okOr(ok, code);
               }});
}

TEST_F(FaultMatrix, PrinterInfo)
{
    runMatrix({"info", false, false, [](FaultMatrix &) {},
               [](FaultMatrix &) {
                   uint8_t block[64] = {};
                   uint32_t length = 24;
                   const int ok = zylusb_getPrinterInfo(4, block, &length);
                   // The info call reports no code: a failure counts as 2600.
                   return okOr(ok, ok ? 0 : ZYLUSB_USB_ERROR);
               }});
}

TEST_F(FaultMatrix, PageWrite)
{
    runMatrix({"page write", false, false, [](FaultMatrix &m) { m.selectFirstPaper(); },
               [](FaultMatrix &m) {
                   uint16_t code = 0xFFFF, pageId = 0;
                   m.expectedPages.push_back(zylemu::Sha256::hex(m.image.data(), m.image.size()));
                   if (!zylusb_startpage(&pageId, &code)) return okOr(0, code);
                   uint32_t size = uint32_t(m.image.size());
                   if (!zylusb_write(m.image.data(), &size, &code)) return okOr(0, code);
                   const int ok = zylusb_endpage(&code);
                   return okOr(ok, code);
               }});
}

TEST_F(FaultMatrix, EndOfAnIncompletePage)
{
    runMatrix({"endpage", false, false,
               [](FaultMatrix &m) {
                   m.selectFirstPaper();
                   uint16_t code = 0xFFFF, pageId = 0;
                   ASSERT_EQ(zylusb_startpage(&pageId, &code), 1) << code;
                   uint32_t size = uint32_t(m.image.size() / 2 / (m.width * 3u) * m.width * 3u);
                   ASSERT_EQ(zylusb_write(m.image.data(), &size, &code), 1) << code;
                   Bytes filled(m.image.size(), 0xFF);
                   std::copy(m.image.begin(), m.image.begin() + size, filled.begin());
                   m.expectedPages.push_back(zylemu::Sha256::hex(filled.data(), filled.size()));
               },
               [](FaultMatrix &) {
                   uint16_t code = 0xFFFF;
                   const int ok = zylusb_endpage(&code);
                   return okOr(ok, code);
               }});
}

TEST_F(FaultMatrix, ToneCurve)
{
    runMatrix({"tone curve", false, false, [](FaultMatrix &) {},
               [](FaultMatrix &) {
                   Bytes values(1536 + 64);
                   uint8_t value = 0;
                   uint16_t code = 0xFFFF;
                   const int ok = zylusb_getPrinterToneCurve(1, values.data(), &value, &code);
                   return okOr(ok, code);
               }});
}

TEST_F(FaultMatrix, Download)
{
    runMatrix({"download", true, false, [](FaultMatrix &) {},
               [](FaultMatrix &) {
                   const uint32_t total = 64 * 1024;
                   Bytes program(total, 0x21);
                   uint16_t code = 0xFFFF;
                   if (!zylusb_startDlMode(1, 0, total, &code)) return okOr(0, code);
                   uint32_t size = total;
                   if (!zylusb_continue(program.data(), &size, &code)) return okOr(0, code);
                   const int ok = zylusb_endDlMode(&code);
                   return okOr(ok, code);
               }});
}

TEST_F(FaultMatrix, DebugLog)
{
    // The printer has a log to send (it sends nothing unasked otherwise);
    // this connection spoke last, so the log comes here.
    runMatrix({"debug log", false, true,
               [](FaultMatrix &) {
                   uint16_t code = 0xFFFF;
                   ASSERT_EQ(zylusb_CommandTest6(&code), 1) << code;
               },
               [](FaultMatrix &m) {
                   if (m.printer(0).running()) m.printer(0).control("debuglog LOG");
                   uint8_t data[256];
                   uint16_t code = 0xFFFF;
                   const int ok = zylusb_DebugLog(data, &code);
                   return okOr(ok, code);
               }});
}

TEST_F(FaultMatrix, Listing)
{
    runMatrix({"listing", false, false, [](FaultMatrix &) {},
               [](FaultMatrix &) {
                   uint8_t ids[128];
                   const uint16_t n = zylusb_listupPrinter(ids);
                   // A count, or a code when a printer did not answer.
                   if (n > 128) return okOr(0, n);
                   return okOr(n == 1, n == 1 ? 0 : ZYLUSB_PRINTER_NOT_FOUND);
               }});
}

}  // namespace
}  // namespace ctltest
