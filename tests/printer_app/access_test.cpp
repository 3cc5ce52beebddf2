// Other local users against a server run by root: `nobody` (through
// setpriv) may print, see the printer and the jobs and cancel its own job,
// but administration, cancelling root's job, the settings pages and the log
// need an administrator's password, and the control socket cannot be
// reached. An administrator (through a PAM test service of pam_wrapper) may
// pause and resume the printer; a user who is not in the admin group may not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "app_fixture.h"
#include "tool_runner.h"

using namespace zylapptest;
using namespace std::chrono_literals;

namespace {

constexpr const char *kSetpriv = "/usr/bin/setpriv";

// A directory every user may enter, for what `nobody` reads and for the
// server's runtime directory (so that only the server's own directory keeps
// others from its control socket).
std::string sharedDir(const std::string &prefix)
{
    const std::string dir = makeTempDir(prefix);
    chmod(dir.c_str(), 0755);
    return dir;
}

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (getuid() != 0 || access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs root and setpriv to act as nobody";
        m_shared = sharedDir("zyl-access");
        AppOptions options;
        options.environment["XDG_RUNTIME_DIR"] = m_shared + "/run";
        mkdir((m_shared + "/run").c_str(), 0755);
        m_havePam = addTestAdministrators(m_shared, options);
        if (!m_havePam) options.serverArgs = {"-o", "admin-group=root", "-o", "auth-service=zylapp-test"};
        m_app = std::make_unique<PrinterApp>(zyltest::VirtualPrinterOptions{}, options);
        m_photo = m_shared + "/photo.jpg";
        writeJpeg(m_photo, testPicture(300, 200));
        chmod(m_photo.c_str(), 0644);
    }

    void TearDown() override
    {
        m_app.reset();
        if (!m_shared.empty()) removeTree(m_shared);
    }

    // The probe's answer, run as `nobody` or as root (the test's own user).
    std::string probe(bool asNobody, const std::vector<std::string> &request)
    {
        std::vector<std::string> args;
        std::string program = ZYLAPP_IPP_PROBE;
        if (asNobody) {
            args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", ZYLAPP_IPP_PROBE};
            program = kSetpriv;
        }
        args.push_back(std::to_string(m_app->port()));
        args.push_back(m_app->printerName());
        args.insert(args.end(), request.begin(), request.end());
        ScopedEnvironment environment(Environment{{"ASAN_OPTIONS", "detect_leaks=0"}});
        const ToolResult r = runTool(program, args, m_shared + "/probe.log", 60000);
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.output;
        return r.output;
    }

    std::string m_shared;
    bool m_havePam = false;
    std::unique_ptr<PrinterApp> m_app;
    std::string m_photo;
};

// The server asked for a password the probe did not have.
bool askedForPassword(const std::string &answer)
{
    return answer.find("http 401") != std::string::npos || answer.find("http 1000") != std::string::npos ||
           answer.find("cups-authentication-canceled") != std::string::npos;
}

struct RefusedCase {
    const char *name;
    std::vector<std::string> request;  // operation and argument; "%job" is root's held job
};

TEST_F(AccessTest, OtherUsersPrintButDoNotAdministerOrCancelOthersJobs)
{
    // Root's jobs: one held, one printing (it waits for paper).
    const int rootJob = m_app->submit(m_photo, "image/jpeg", {{"job-hold-until", "indefinite"}});
    ASSERT_GT(rootJob, 0);
    ASSERT_EQ(m_app->printer().control("media none").rfind("ok", 0), 0u);
    const int printing = m_app->submit(m_photo, "image/jpeg");
    ASSERT_GT(printing, 0);
    for (int i = 0; i < 100 && m_app->job(printing).state != IPP_JSTATE_PROCESSING; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(m_app->job(printing).state, IPP_JSTATE_PROCESSING);
    const std::string printerId = [&] {
        auto attrs = m_app->printerAttributes();
        return std::to_string(ippGetInteger(ippFindAttribute(attrs.get(), "printer-id", IPP_TAG_INTEGER), 0));
    }();

    const RefusedCase refused[] = {
        {"pause", {"Pause-Printer"}},
        {"resume", {"Resume-Printer"}},
        {"disable", {"Disable-Printer"}},
        {"set attributes", {"Set-Printer-Attributes", "taken over"}},
        {"cancel root's job", {"Cancel-Job", "%job"}},
        {"release root's job", {"Release-Job", "%job"}},
        {"cancel the current job", {"Cancel-Current-Job"}},
        {"delete the printer", {"Delete-Printer", printerId}},
        {"shut down", {"Shutdown-All-Printers"}},
        {"settings page", {"GET", "/config"}},
        {"add printer page", {"GET", "/addprinter"}},
        {"log", {"GET", "/logfile.txt"}},
    };
    for (const RefusedCase &c : refused) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> request = c.request;
        for (std::string &part : request)
            if (part == "%job") part = std::to_string(rootJob);
        const std::string answer = probe(true, request);
        EXPECT_TRUE(askedForPassword(answer)) << answer;
    }
    // Nothing of it happened.
    EXPECT_EQ(m_app->job(rootJob).state, IPP_JSTATE_HELD);
    EXPECT_EQ(m_app->job(printing).state, IPP_JSTATE_PROCESSING);
    auto attrs = m_app->printerAttributes();
    ASSERT_TRUE(attrs) << "the printer is gone";
    EXPECT_EQ(ippGetInteger(ippFindAttribute(attrs.get(), "printer-state", IPP_TAG_ENUM), 0), IPP_PSTATE_PROCESSING);
    EXPECT_EQ(ippFindAttribute(attrs.get(), "printer-location", IPP_TAG_TEXT) != nullptr &&
                  std::string(ippGetString(ippFindAttribute(attrs.get(), "printer-location", IPP_TAG_TEXT), 0,
                                           nullptr)) == "taken over",
              false);
    EXPECT_TRUE(m_app->running());

    // What stays open: status, the job list, printing, cancelling one's own job.
    EXPECT_NE(probe(true, {"Get-Printer-Attributes"}).find("ipp successful-ok"), std::string::npos);
    EXPECT_NE(probe(true, {"Get-Jobs"}).find("ipp successful-ok"), std::string::npos);
    EXPECT_NE(probe(true, {"GET", "/"}).find("http 200"), std::string::npos);
    const std::string printed = probe(true, {"Print-Job", m_photo});
    ASSERT_NE(printed.find("ipp successful-ok"), std::string::npos) << printed;
    const int nobodyJob = std::atoi(printed.substr(printed.find("job ") + 4).c_str());
    ASSERT_GT(nobodyJob, 0);
    EXPECT_NE(probe(true, {"Cancel-Job", std::to_string(nobodyJob)}).find("ipp successful-ok"), std::string::npos);
    EXPECT_NE(probe(true, {"Get-Job-Attributes", std::to_string(nobodyJob)}).find("state 7"), std::string::npos);
    // The job belongs to the account that sent it, whatever name it claimed.
    EXPECT_EQ(m_app->job(rootJob).state, IPP_JSTATE_HELD);
    EXPECT_NE(probe(false, {"Cancel-Job", std::to_string(rootJob)}).find("ipp successful-ok"), std::string::npos);
}

TEST_F(AccessTest, ControlSocketIsReachableByItsOwnerOnly)
{
    const std::string socket = m_app->controlSocket();
    ASSERT_FALSE(socket.empty()) << m_app->logText();
    EXPECT_NE(probe(true, {"connect", socket}).find("refused"), std::string::npos);
    EXPECT_NE(probe(false, {"connect", socket}).find("connected"), std::string::npos);
    // The sub-commands of the server's owner reach it.
    const ToolResult status = m_app->runClient({"printers"});
    EXPECT_EQ(status.exitCode, 0) << status.output;
    EXPECT_NE(status.output.find(m_app->printerName()), std::string::npos) << status.output;
    // Another user's "shutdown" does not reach it.
    std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups -- env ASAN_OPTIONS=detect_leaks=0 '" +
                 std::string(ZYL_PRINTER_APP_BIN) + "' shutdown >/dev/null 2>&1")
                    .c_str());
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(m_app->running());
}

TEST_F(AccessTest, AdministratorsAuthenticateThroughPam)
{
    if (!m_havePam) GTEST_SKIP() << "libpam-wrapper is not installed (scripts/test installs it)";
    // Root is in the admin group "root"; nobody is not.
    EXPECT_NE(probe(true, {"Pause-Printer", "", "nobody:secret-nobody"}).find("http 403"), std::string::npos);
    EXPECT_TRUE(askedForPassword(probe(false, {"Pause-Printer", "", "root:wrong"})));
    EXPECT_NE(probe(false, {"Pause-Printer", "", "root:secret-root"}).find("ipp successful-ok"), std::string::npos);
    auto attrs = m_app->printerAttributes();
    EXPECT_EQ(ippGetInteger(ippFindAttribute(attrs.get(), "printer-state", IPP_TAG_ENUM), 0), IPP_PSTATE_STOPPED);
    EXPECT_NE(probe(false, {"Resume-Printer", "", "root:secret-root"}).find("ipp successful-ok"), std::string::npos);
    // The log (PAPPL sends it as partial content).
    const std::string log = probe(false, {"GET", "/logfile.txt", "root:secret-root"});
    EXPECT_TRUE(log.find("http 200") != std::string::npos || log.find("http 206") != std::string::npos) << log;
}

}  // namespace
