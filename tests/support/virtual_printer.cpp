/*
 * Runs the virtual printer daemon as a child process and gives tests its files, sockets and
 * control commands. The constructor makes a fresh temporary root and sets the device, page, state
 * and log paths from the options or from that root. It then calls start, which builds the command
 * line, launches the daemon with its output going to the log, and polls the control socket until
 * it answers. Later calls read what the daemon leaves behind: pages with their JSON records,
 * counters from the stats answer, and the chosen paths or TCP port from the log's ready lines. The
 * destructor ends the process before removing the root.
 */
#include "virtual_printer.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "control_client.h"

namespace fs = std::filesystem;

namespace zyltest {
namespace {

// create_directory returns false when the name already exists, and the loop then tries a new
// random name. The per-process counter keeps names apart even if two random values repeat. Gives
// up after 100 tries.
std::string makeTempRoot()
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "zylvp-%08x-%u", rd(), counter++);
        fs::path dir = base / name;
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return dir.string();
    }
    throw std::runtime_error("cannot create a temporary directory for the virtual printer");
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

std::string virtualPrinterBinary()
{
    if (const char *env = std::getenv("ZYL_VIRTUAL_PRINTER")) return env;
    return ZYL_VIRTUAL_PRINTER_BIN;
}

// The whole text must be a base-10 integer: "12" gives 12, while "12.5", "" or a missing field
// give -1. A stored -1 cannot be told apart from a missing field.
long PageFile::number(const std::string &field) const
{
    auto it = json.find(field);
    if (it == json.end() || it->second.empty()) return -1;
    char *end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    return (end && *end == '\0') ? v : -1;
}

// The state and log paths always lie under the root. All paths must be set before start, which
// passes them to the daemon.
VirtualPrinter::VirtualPrinter(VirtualPrinterOptions options) : m_options(std::move(options))
{
    m_root = makeTempRoot();
    m_deviceDir = m_options.deviceDir.empty() ? m_root + "/dev" : m_options.deviceDir;
    m_outDir = m_options.outDir.empty() ? m_root + "/pages" : m_options.outDir;
    m_statePath = m_root + "/printer.state";
    m_logPath = m_root + "/daemon.log";
    fs::create_directories(m_deviceDir);
    fs::create_directories(m_outDir);
    start();
}

// Asks for a clean exit for up to 5 s and kills the daemon if it is still running. The process is
// released before the directory is removed. Setting ZYL_KEEP_TEST_DIRS to any value keeps the
// directory for inspection.
VirtualPrinter::~VirtualPrinter()
{
    if (m_process && m_process->running()) {
        if (!m_process->terminate(5000)) m_process->kill();
    }
    m_process.reset();
    if (!std::getenv("ZYL_KEEP_TEST_DIRS")) {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
}

// The folders the daemon chose, from its ready lines ("  pages          DIR").
void VirtualPrinter::readDefaultFiles()
{
    std::istringstream log(readFile(m_logPath));
    for (std::string line; std::getline(log, line);) {
        // The prefix is 8 characters long, and find_first_not_of skips the padding after it. "
        // pages          /tmp/p" gives "/tmp/p". If a key shows up more than once, the last line
        // wins.
        if (line.rfind("  pages ", 0) == 0) m_outDir = line.substr(line.find_first_not_of(' ', 8));
        if (line.rfind("  state ", 0) == 0) m_statePath = line.substr(line.find_first_not_of(' ', 8));
    }
}

std::string VirtualPrinter::socketPath() const
{
    return m_deviceDir + "/7d3a-0b52-" + m_options.serial + ".sock";
}

int VirtualPrinter::tcpPort() const
{
    // Reads the whole log on every call and takes the digits after the first match, so
    // "...127.0.0.1:8123" gives 8123.
    const std::string log = readFile(m_logPath);
    const std::string mark = "tcp            127.0.0.1:";
    size_t at = log.find(mark);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + mark.size());
}

std::string VirtualPrinter::controlPath() const
{
    return m_deviceDir + "/7d3a-0b52-" + m_options.serial + ".ctl";
}

void VirtualPrinter::start()
{
    // Options left at zero or empty are not passed, so the daemon's defaults apply. extraArgs come
    // last.
    std::vector<std::string> args = {"--foreground", "--dir", m_deviceDir, "--serial", m_options.serial};
    if (!m_options.defaultFiles) args.insert(args.end(), {"--out", m_outDir, "--state", m_statePath});
    if (!m_options.media.empty()) args.insert(args.end(), {"--media", m_options.media});
    if (!m_options.label.empty()) args.insert(args.end(), {"--label", m_options.label});
    if (m_options.printMs) args.insert(args.end(), {"--print-ms", std::to_string(m_options.printMs)});
    if (m_options.flashMs) args.insert(args.end(), {"--flash-ms", std::to_string(m_options.flashMs)});
    if (m_options.diagMs) args.insert(args.end(), {"--diag-ms", std::to_string(m_options.diagMs)});
    if (m_options.dataTimeoutMs)
        args.insert(args.end(), {"--data-timeout-ms", std::to_string(m_options.dataTimeoutMs)});
    args.insert(args.end(), m_options.extraArgs.begin(), m_options.extraArgs.end());
    m_process = std::make_unique<zylemu::ChildProcess>();
    if (!m_process->start(virtualPrinterBinary(), args, m_logPath))
        throw std::runtime_error("cannot start " + virtualPrinterBinary());
    // Ready once the control socket answers (it is created after the device socket).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checking that the file exists first avoids a connect to a path that is not there yet.
        // Each state request waits up to 2 s, inside the 20 s overall deadline.
        if (fs::exists(controlPath()) && zylemu::controlRequest(controlPath(), "state", 2000)) {
            if (m_options.defaultFiles) readDefaultFiles();
            return;
        }
        // An early exit fails straight away with the log attached, instead of waiting out the
        // deadline.
        if (!m_process->running())
            throw std::runtime_error("the virtual printer exited at start:\n" + readFile(m_logPath));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("the virtual printer did not come up:\n" + readFile(m_logPath));
}

std::string VirtualPrinter::control(const std::string &command)
{
    auto answer = zylemu::controlRequest(controlPath(), command, 10000);
    return answer ? *answer : "error no answer";
}

long VirtualPrinter::stat(const std::string &key)
{
    // The answer is split on whitespace and the first "key=value" word with a matching key is
    // used. With "ok pages=3 interleaved=0", the key "pages" gives 3. A value that is not a number
    // gives 0.
    std::istringstream in(control("stats"));
    for (std::string word; in >> word;) {
        size_t eq = word.find('=');
        if (eq != std::string::npos && word.substr(0, eq) == key)
            return std::strtol(word.c_str() + eq + 1, nullptr, 10);
    }
    return -1;
}

std::vector<PageFile> VirtualPrinter::pages() const
{
    std::vector<PageFile> found;
    std::error_code ec;
    // Only .png files whose names do not start with a dot count. A missing or unreadable page
    // directory gives an empty list, and a missing JSON file gives an empty field map.
    for (const auto &entry : fs::directory_iterator(m_outDir, ec)) {
        fs::path p = entry.path();
        if (p.extension() != ".png" || p.filename().string().front() == '.') continue;
        PageFile page;
        page.pngPath = p.string();
        page.jsonPath = fs::path(p).replace_extension(".json").string();
        page.json = parseFlatJson(readFile(page.jsonPath));
        found.push_back(std::move(page));
    }
    // Pages without a numeric sequence field sort as -1, so they come before numbered ones.
    std::sort(found.begin(), found.end(),
              [](const PageFile &a, const PageFile &b) { return a.number("sequence") < b.number("sequence"); });
    return found;
}

std::vector<PageFile> VirtualPrinter::waitForPages(size_t n, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto found = pages();
        // Checks again one last time at the deadline, so the result can hold fewer than n pages.
        // Callers must check its size.
        if (found.size() >= n || std::chrono::steady_clock::now() >= deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool VirtualPrinter::running()
{
    return m_process && m_process->running();
}
int VirtualPrinter::pid() const
{
    return m_process ? m_process->pid() : -1;
}

bool VirtualPrinter::stop()
{
    if (!m_process) return false;
    // Waits up to 10 s after asking the daemon to end. Returns false both when there is no process
    // and when it had to be killed.
    if (m_process->terminate(10000)) return true;
    m_process->kill();
    return false;
}

void VirtualPrinter::kill()
{
    if (m_process) m_process->kill();
}

void VirtualPrinter::restart()
{
    // Paths and options are not changed, so the daemon gets the same device directory, page
    // directory and state file. If start fails it throws, just as in the constructor.
    if (running()) stop();
    start();
}

bool readPngRgb(const std::string &path, std::vector<uint8_t> &rgb, uint32_t &width, uint32_t &height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Setting the format after begin_read makes libpng convert any PNG kind to 8-bit RGB.
    // PNG_IMAGE_SIZE then gives width × height × 3 bytes, and a row stride of 0 means tightly
    // packed rows.
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    // When finish_read succeeds it releases the read state itself, so only the failure path calls
    // png_image_free.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = image.width;
    height = image.height;
    return true;
}

// Commas, braces and whitespace are all skipped between entries, so objects nested in the text are
// read as if flat. Parsing stops at the first spot where a quoted key is expected but not found. A
// repeated key keeps its last value.
std::map<std::string, std::string> parseFlatJson(const std::string &text)
{
    std::map<std::string, std::string> fields;
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t' ||
                                   text[i] == ',' || text[i] == '{' || text[i] == '}'))
            ++i;
    };
    auto string = [&](std::string &out) {
        if (i >= text.size() || text[i] != '"') return false;
        ++i;
        out.clear();
        while (i < text.size() && text[i] != '"') {
            // A backslash keeps the character after it as it is: \" gives a quote, and \n gives
            // the letter n, not a newline.
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            out += text[i++];
        }
        ++i;
        return true;
    };
    while (true) {
        skip();
        std::string key, value;
        if (!string(key)) break;
        while (i < text.size() && (text[i] == ' ' || text[i] == ':')) ++i;
        // Values without quotes run up to a comma, closing brace or line end, and trailing spaces
        // are trimmed. So "pages": 3, gives "3".
        if (i < text.size() && text[i] == '"') {
            string(value);
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != '\n') value += text[i++];
            while (!value.empty() && value.back() == ' ') value.pop_back();
        }
        fields[key] = value;
    }
    return fields;
}

}  // namespace zyltest
