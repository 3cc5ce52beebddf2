// zyl-printer-ctl: one command line, one answer line, and an exit code that
// scripts can rely on (0 ok, 1 error answer, 2 no printer reached).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "virtual_printer.h"

namespace {

// `code` stays -1 and `output` stays empty when the tool does not start or does not end normally.
struct CtlRun {
    int code = -1;
    std::string output;
};

// The scratch file is removed first, so a run that writes nothing cannot be judged by an earlier
// run's text.
CtlRun runCtl(const std::vector<std::string> &args, const std::string &scratch)
{
    std::filesystem::remove(scratch);
    zylemu::ChildProcess ctl;
    CtlRun run;
    if (!ctl.start(ZYL_PRINTER_CTL_BIN, args, scratch)) return run;
    auto status = ctl.wait(20000);
    if (!status || !zylemu::ChildProcess::exitedNormally(*status, &run.code)) return run;
    std::ifstream in(scratch);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

TEST(PrinterCtl, AnswersAndExitCodes)
{
    zyltest::VirtualPrinter first;
    const std::string dir = first.deviceDir();
    // Placed one level above the printer's output directory, this file holds the tool's output for
    // each run.
    const std::string scratch = first.outDir() + "/../ctl-output.txt";
    // The cases run in order against the same printer: the error 6 1 set by the second case is
    // what the --serial case reads back, and the --socket case returns the printer to ready.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string outputStart;
    } alone[] = {
        {{"--dir", dir, "stats"}, 0, "ok pages=0 interleaved=0"},
        {{"--dir", dir, "state", "error", "6", "1"}, 0, "ok error 6 1\n"},
        {{"--dir", dir, "--serial", "ZV000001", "state"}, 0, "ok error 6 1\n"},
        {{"--dir", dir, "bogus"}, 1, "error unknown command 'bogus'"},
        {{"--dir", dir, "--serial", "ZV000009", "state"}, 2, "zyl-printer-ctl: no virtual printer ZV000009 found"},
        {{"--socket", first.controlPath(), "state", "ready"}, 0, "ok ready\n"},
        {{"--dir", dir}, 2, "usage:"},
    };
    for (const Case &c : alone) {
        SCOPED_TRACE(c.args.back());
        CtlRun run = runCtl(c.args, scratch);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.output.substr(0, c.outputStart.size()), c.outputStart) << run.output;
    }
    zyltest::VirtualPrinterOptions options;
    options.serial = "ZV000002";
    options.deviceDir = dir;
    // A second printer in the same device directory makes a command without --serial ambiguous,
    // which gives exit code 2.
    zyltest::VirtualPrinter second(options);
    CtlRun ambiguous = runCtl({"--dir", dir, "state"}, scratch);
    EXPECT_EQ(ambiguous.code, 2);
    EXPECT_NE(ambiguous.output.find("several printers"), std::string::npos) << ambiguous.output;
    CtlRun chosen = runCtl({"--dir", dir, "--serial", "ZV000002", "media", "5x7"}, scratch);
    EXPECT_EQ(chosen.code, 0);
    EXPECT_EQ(chosen.output, "ok 5x7\n");
    // "ready" is the state the --socket case left, so the media command went only to ZV000002.
    EXPECT_EQ(first.control("state"), "ok ready") << "the other printer is untouched";
}

}  // namespace
