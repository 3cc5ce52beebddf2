#pragma once
// Test fixture: a virtual printer running as a real child process
// (zyl-virtual-printer) in a fresh temporary directory of its own: device
// directory, page directory and state file. Several printers can share one
// device directory (pass another printer's deviceDir() and a different serial).
//
//   zyltest::VirtualPrinter printer;                       // starts it
//   setenv("QORUSB_DEVICE_DIR", printer.deviceDir().c_str(), 1);
//   ... print through the SDK ...
//   auto pages = printer.waitForPages(1, std::chrono::seconds(10));
//   EXPECT_EQ(pages[0].json.at("sha256"), ...);
//   EXPECT_EQ(printer.stat("interleaved"), 0);

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zylemu {
class ChildProcess;
}

namespace zyltest {

struct VirtualPrinterOptions {
    std::string serial = "ZV000001";
    std::string deviceDir;  // empty: a new directory inside the printer's temporary directory
    std::string media;      // empty: the daemon's default (4x6)
    std::string label;      // empty: the daemon's default
    int printMs = 0;
    int flashMs = 0;
    int diagMs = 0;
    int dataTimeoutMs = 0;  // 0: the daemon's default (5000)
    std::string outDir;     // empty: a page directory of its own
    // Neither --out nor --state: the daemon picks both (outDir() and
    // statePath() are then read from its ready lines).
    bool defaultFiles = false;
    std::vector<std::string> extraArgs;
};

// One page the printer wrote: its PNG and the fields of its JSON record.
struct PageFile {
    std::string pngPath;
    std::string jsonPath;
    std::map<std::string, std::string> json;      // numbers and strings as text
    long number(const std::string &field) const;  // a numeric field; -1 when missing
};

class VirtualPrinter {
public:
    explicit VirtualPrinter(VirtualPrinterOptions options = {});
    ~VirtualPrinter();  // stops the printer and removes its temporary directory
    VirtualPrinter(const VirtualPrinter &) = delete;
    VirtualPrinter &operator=(const VirtualPrinter &) = delete;

    const std::string &deviceDir() const { return m_deviceDir; }
    const std::string &outDir() const { return m_outDir; }
    const std::string &statePath() const { return m_statePath; }
    const std::string &serial() const { return m_options.serial; }
    std::string socketPath() const;   // the device socket
    std::string controlPath() const;  // the control socket
    const std::string &logPath() const { return m_logPath; }
    // The loopback TCP port the printer serves (started with --tcp), read
    // from its ready lines; -1 when it serves none.
    int tcpPort() const;

    // Sends one control command; returns the answer line ("ok ..." or
    // "error ..."), or "error no answer" when the printer does not answer.
    std::string control(const std::string &command);
    // A counter of the `stats` answer (pages, interleaved, protocol_errors,
    // dropped, led, downloads, commands or a command label with '_' for
    // spaces); -1 when it is missing.
    long stat(const std::string &key);

    // Waits until at least n pages are in the page directory (at most
    // `timeout`) and returns all of them in order of their sequence number.
    std::vector<PageFile> waitForPages(size_t n, std::chrono::milliseconds timeout);
    std::vector<PageFile> pages() const;

    bool running();
    int pid() const;
    // SIGTERM and wait (clean shutdown: sockets removed, state saved).
    // Returns true when the daemon ended on its own within the wait.
    bool stop();
    // SIGKILL: a crash; the sockets stay behind as stale files.
    void kill();
    // Starts the daemon again with the same directories and state file.
    void restart();

private:
    void start();
    void readDefaultFiles();

    VirtualPrinterOptions m_options;
    std::string m_root;
    std::string m_deviceDir, m_outDir, m_statePath, m_logPath;
    std::unique_ptr<zylemu::ChildProcess> m_process;
};

// Reads a PNG into 8-bit RGB bytes (gray, palette, alpha and 16-bit images
// are converted). Returns false when the file is not a readable PNG.
bool readPngRgb(const std::string &path, std::vector<uint8_t> &rgb, uint32_t &width, uint32_t &height);

// Fields of a flat JSON object (strings and numbers), as text.
std::map<std::string, std::string> parseFlatJson(const std::string &text);

// The path of the daemon binary in the build tree (or $ZYL_VIRTUAL_PRINTER,
// to run the tests against another build of it).
std::string virtualPrinterBinary();

}  // namespace zyltest
