// zylcmd run as a program against a virtual printer: its output (standard
// output and error, as one file) compared line by line, and its exit codes.

#include <fstream>

#include "child_process.h"
#include "control_fixture.h"

namespace ctltest {
namespace {

struct ToolRun {
    std::vector<std::string> lines;
    std::vector<std::string> errors;  // standard error, when kept apart
    int exitCode = -999;
};

std::vector<std::string> linesOf(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Zylcmd : public Printers {
protected:
    void SetUp() override { startPrinters({{'Z', "ZYLCMD"}}); }

    // Standard output and error as one file, or with `apart` standard
    // error in ToolRun::errors.
    ToolRun run(const std::vector<std::string> &args, bool apart = false)
    {
        const std::string out = m_logDir + "/zylcmd-" + std::to_string(++m_runs) + ".out";
        const std::string err = apart ? out + ".err" : std::string();
        zylemu::ChildProcess child;
        ToolRun result;
        if (!child.start(ZYLCMD_BINARY, args, out, err)) {
            ADD_FAILURE() << "zylcmd did not start";
            return result;
        }
        const auto status = child.wait(30000);
        if (!status || !zylemu::ChildProcess::exitedNormally(*status, &result.exitCode))
            ADD_FAILURE() << "zylcmd did not end normally";
        result.lines = linesOf(out);
        if (apart) result.errors = linesOf(err);
        return result;
    }

    int m_runs = 0;
};

std::string wLine(int i, int v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "W[%02d] : %02Xh (%02d)", i, v, v);
    return buf;
}

std::string rLine(int i, int v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "R[%02d] : %02Xh (%02d)", i, v, v);
    return buf;
}

TEST_F(Zylcmd, PrintsTheBytesWrittenAndTheAnswer)
{
    struct Case {
        std::string arg;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // The printer echoes the parameters: the count byte, then the bytes.
        {"0100", {wLine(0, 0x01), wLine(1, 0x00), rLine(0, 0x02), rLine(1, 0x01), rLine(2, 0x00)}},
        {"ff", {"W[00] : FFh (255)", rLine(0, 0x01), "R[01] : FFh (255)"}},
        // Read as 0, with a warning on standard error naming the character.
        {"zz",
         {"zylcmd: 'z' is not a hexadecimal digit and is read as 0", wLine(0, 0x00), rLine(0, 0x01), rLine(1, 0x00)}},
        {"123 456", {wLine(0, 0x12), wLine(1, 0x30), rLine(0, 0x02), rLine(1, 0x12), rLine(2, 0x30)}},
    };
    for (const Case &c : cases) {
        const ToolRun r = run({c.arg});
        EXPECT_EQ(r.lines, c.lines) << c.arg;
        EXPECT_EQ(r.exitCode, 0) << c.arg;
    }
}

TEST_F(Zylcmd, LongCommandsAreRefusedByTheLibraryWithoutAnAnswer)
{
    struct Case {
        size_t digits;
        size_t wLines;
        bool answered;
        bool cut;         // more digits than the tool takes: a notice on standard error
        std::string why;  // a refused command: the reason on standard error (it said nothing)
    };
    const auto tooMany = [](int bytes) {
        return "zylcmd: " + std::to_string(bytes) +
               " command bytes are too many: the library takes at most 246 (with the count byte in front, "
               "247), so nothing was sent";
    };
    const Case cases[] = {
        {492, 246, true, false, ""}, {494, 247, false, false, tooMany(247)}, {520, 255, false, true, tooMany(255)}};
    for (const Case &c : cases) {
        const std::string arg(c.digits, '7');
        const long before = std::max(printer(0).stat("Universal_Command"), 0L);
        const ToolRun r = run({arg});
        std::vector<std::string> expected;
        if (c.cut) expected.push_back("zylcmd: only the first 510 digits of the command string are used");
        for (size_t i = 0; i < c.wLines; ++i) expected.push_back(wLine(static_cast<int>(i), 0x77));
        if (c.answered) {
            expected.push_back(rLine(0, static_cast<int>(c.wLines)));
            for (size_t i = 0; i < c.wLines; ++i) expected.push_back(rLine(static_cast<int>(i + 1), 0x77));
        }
        if (!c.why.empty()) expected.push_back(c.why);
        EXPECT_EQ(r.lines, expected) << c.digits;
        // A command the library refuses fails the run.
        EXPECT_EQ(r.exitCode, c.answered ? 0 : 1) << c.digits;
        EXPECT_EQ(std::max(printer(0).stat("Universal_Command"), 0L) - before, c.answered ? 1 : 0) << c.digits;
    }
}

TEST_F(Zylcmd, WithoutArgumentPrintsTheSyntaxAndFails)
{
    const ToolRun r = run({});
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], "ZYL-R7310 SERIES UNIVERSAL COMMAND TOOL.");
    EXPECT_FALSE(r.lines[1].empty());
    EXPECT_EQ(r.lines[2], "");
    EXPECT_EQ(r.lines[3], "syntax: zylcmd <command str>");
    EXPECT_EQ(r.exitCode, 255);
}

// Standard output as documented; standard error names the directory
// searched and where its name came from.
TEST_F(Zylcmd, WithoutPrinterReportsTheOpenFailureAndWhereItLookedAndFails)
{
    const std::string empty = m_logDir + "/no-devices";
    std::filesystem::create_directories(empty);
    struct Case {
        std::string variable;
        std::string searched;
    };
    // A trailing separator names the same directory, shown as the library uses it.
    const Case cases[] = {
        {empty, empty + " (QORUSB_DEVICE_DIR)"},
        {empty + "/", empty + " (QORUSB_DEVICE_DIR)"},
    };
    for (const Case &c : cases) {
        ::setenv("QORUSB_DEVICE_DIR", c.variable.c_str(), 1);
        const ToolRun r = run({"01"}, true);
        EXPECT_EQ(r.lines, (std::vector<std::string>{wLine(0, 0x01), "can not open the ZYL-R7310 printer.: 1004"}))
            << c.variable;
        EXPECT_EQ(r.errors, std::vector<std::string>{"zylcmd: no printer found in " + c.searched}) << c.variable;
        EXPECT_EQ(r.exitCode, 1);
    }
}

// Help, version and a wrong option are answered before the library is
// opened: the printer sees no command at all.
TEST_F(Zylcmd, OptionsAreAnsweredWithoutTouchingThePrinter)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--help"}, 0, "ZYL-R7310 SERIES UNIVERSAL COMMAND TOOL."},
        {{"-h"}, 0, "ZYL-R7310 SERIES UNIVERSAL COMMAND TOOL."},
        {{"--version"}, 0, std::string("zylcmd ") + ZYLCMD_VERSION},
        {{"-x", "0100"}, 2, "zylcmd: unknown option -x"},
        {{"0100", "--serial"}, 2, "zylcmd: --serial needs a serial number"},
    };
    for (const Case &c : cases) {
        const long before = printer(0).stat("commands");
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        ASSERT_FALSE(r.lines.empty()) << c.args[0];
        EXPECT_EQ(r.lines[0], c.firstLine) << c.args[0];
        EXPECT_EQ(printer(0).stat("commands"), before) << c.args[0];
    }
}

class ZylcmdTwoPrinters : public Zylcmd {
protected:
    void SetUp() override { startPrinters({{'A', "ZYLCMD A"}, {'B', "ZYLCMD B"}}); }
};

TEST_F(ZylcmdTwoPrinters, SerialChoosesThePrinter)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        long toFirst, toSecond;  // universal commands each printer receives
    };
    const Case cases[] = {
        {{"0100"}, 0, 1, 0},
        {{"--serial", printer(1).serial(), "0100"}, 0, 0, 1},
        {{"0100", "-s", printer(0).serial()}, 0, 1, 0},
        {{"-s", "ZZ000000", "0100"}, 1, 0, 0},
    };
    for (const Case &c : cases) {
        const long first = std::max(printer(0).stat("Universal_Command"), 0L);
        const long second = std::max(printer(1).stat("Universal_Command"), 0L);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
        EXPECT_EQ(std::max(printer(0).stat("Universal_Command"), 0L) - first, c.toFirst) << c.args[1];
        EXPECT_EQ(std::max(printer(1).stat("Universal_Command"), 0L) - second, c.toSecond) << c.args[1];
        if (c.exitCode == 0)
            EXPECT_EQ(r.lines,
                      (std::vector<std::string>{wLine(0, 1), wLine(1, 0), rLine(0, 2), rLine(1, 1), rLine(2, 0)}));
        else
            EXPECT_EQ(r.lines, (std::vector<std::string>{wLine(0, 1), wLine(1, 0),
                                                         "zylcmd: no printer has the serial number ZZ000000 (found: " +
                                                             printer(0).serial() + ", " + printer(1).serial() + ")"}));
    }
}

}  // namespace
}  // namespace ctltest
