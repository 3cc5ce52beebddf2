/*
 * Starts the printer application server as a child process and gives tests ways to talk to it and
 * to build their input files. PrinterApp gives the server its own temporary directories and a free
 * loopback port, starts it inside a ScopedEnvironment so only the child inherits those variables,
 * then polls Get-Printer-Attributes until a printer-state appears. Jobs and printer status go
 * through libcups IPP requests on that port, and web pages through plain HTTP. The file helpers
 * write synthetic pictures as JPEG, PNG, PDF or PWG raster, and build reference pages matched
 * through lcms2 that tests check with compare(). addTestAdministrators must fill AppOptions before
 * the PrinterApp constructor reads them.
 */
#include "app_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cups/raster.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include "jpeg_file.h"

namespace zylapptest {

bool JobState::has(const std::string &reason) const
{
    // Exact string match against the keywords job() collected from job-state-reasons.
    return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

// Writes a pam_matrix password database and a PAM service file into dir, then adds server options
// and preload variables to options. Returns false, leaving options untouched, when either library
// is not readable at these fixed paths, so callers can fall back to other settings.
bool addTestAdministrators(const std::string &dir, AppOptions &options)
{
    const std::string wrapper = "/usr/lib/x86_64-linux-gnu/libpam_wrapper.so";
    const std::string matrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
    if (access(wrapper.c_str(), R_OK) != 0 || access(matrix.c_str(), R_OK) != 0) return false;
    // Each line is user:password:service; the service name has to match both the file name under
    // pam/ and the auth-service option below.
    std::ofstream(dir + "/passdb") << "root:secret-root:zylapp-test\nnobody:secret-nobody:zylapp-test\n";
    std::system(("mkdir -p '" + dir + "/pam'").c_str());
    std::ofstream(dir + "/pam/zylapp-test") << "auth required " << matrix << " passdb=" << dir << "/passdb\n"
                                            << "account required " << matrix << " passdb=" << dir << "/passdb\n";
    // Appended rather than assigned, so server arguments the caller set earlier are kept.
    options.serverArgs.insert(options.serverArgs.end(), {"-o", "admin-group=root", "-o", "auth-service=zylapp-test"});
    // These go only into the server's environment (PrinterApp sets them around the child start),
    // not into the test process itself.
    options.environment["LD_PRELOAD"] = wrapper;
    options.environment["PAM_WRAPPER"] = "1";
    options.environment["PAM_WRAPPER_SERVICE_DIR"] = dir + "/pam";
    // No RTLD_DEEPBIND, which the sanitizers do not allow (pam_wrapper 1.1.4
    // reads the second name).
    options.environment["PAM_WRAPPER_DISABLE_DEEPBIND"] = "1";
    options.environment["UID_WRAPPER_DISABLE_DEEPBIND"] = "1";
    // The sanitizer runtime need not come first when the wrapper is preloaded.
    options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    return true;
}

// Binds to port 0 on loopback so the kernel picks an unused ephemeral port, then reads the choice
// back with getsockname. The socket is closed before returning, and the server binds the port
// later through its server-port option.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) != 0)
        throw std::runtime_error("no free port");
    close(fd);
    return ntohs(a.sin_port);
}

// mkdtemp replaces the six X's in place and creates the directory with mode 0700.
std::string makeTempDir(const std::string &prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // std::string::data() is writable since C++17, which lets mkdtemp fill in the name directly.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void removeTree(const std::string &dir)
{
    // Setting ZYL_KEEP_TEST_DIRS to any value keeps directories for inspection. Paths shorter than
    // six characters, such as "/" or "/tmp", are refused so they never reach rm -rf.
    if (std::getenv("ZYL_KEEP_TEST_DIRS") || dir.size() < 6) return;
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
}

// Reads the whole file as bytes. An unreadable or missing file yields an empty string rather than
// an exception.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

using IppPtr = std::unique_ptr<ipp_t, void (*)(ipp_t *)>;

// Plain HTTP with a 5 s timeout; AF_UNSPEC lets localhost resolve to either IPv6 or IPv4.
http_t *connect(int port)
{
    return httpConnect2("localhost", port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
}

// Takes ownership of req on every path: cupsDoRequest and cupsDoFileRequest free it, and it is
// deleted here if the connection fails. The result is null when no response came, and
// cupsLastError then holds the reason.
IppPtr request(int port, ipp_t *req, const std::string &resource, const char *file = nullptr)
{
    http_t *http = connect(port);
    if (!http) {
        ippDelete(req);
        return IppPtr(nullptr, ippDelete);
    }
    // When a file is given, its content is sent as the document after the IPP attributes.
    ipp_t *response =
        file ? cupsDoFileRequest(http, req, resource.c_str(), file) : cupsDoRequest(http, req, resource.c_str());
    httpClose(http);
    return IppPtr(response, ippDelete);
}

}  // namespace

// Records each variable's earlier value, or that it was unset, before overwriting it. Because
// these are process-wide variables, children started while this object lives inherit them.
ScopedEnvironment::ScopedEnvironment(const Environment &values)
{
    for (const auto &[name, value] : values) {
        const char *old = std::getenv(name.c_str());
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
}

// Variables that did not exist before are removed again rather than left set to an empty value.
ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

PrinterApp::PrinterApp(zyltest::VirtualPrinterOptions options, AppOptions appOptions)
{
    m_printer = std::make_unique<zyltest::VirtualPrinter>(options);
    m_dir = makeTempDir("zyl-printer-app-test");
    // Mode 0700 lets only the test's own user enter these directories.
    for (const char *sub : {"/home", "/tmp", "/config", "/run"})
        std::system(("mkdir -p -m 0700 '" + m_dir + sub + "'").c_str());
    // Chosen before the start and passed as server-port below, so the IPP and web helpers know
    // where to connect.
    m_port = freePort();
    // The server's environment: directories of its own, the printer's device directory.
    m_env = {{"HOME", m_dir + "/home"},
             {"TMPDIR", m_dir + "/tmp"},
             {"XDG_RUNTIME_DIR", m_dir + "/run"},
             {"XDG_CONFIG_HOME", m_dir + "/config"},
             {"QORUSB_DEVICE_DIR", m_printer->deviceDir()},
             {"LSAN_OPTIONS", "suppressions=" ZYL_PRINTER_APP_LSAN}};
    // The caller's entries override the defaults above; for example, a caller's XDG_RUNTIME_DIR
    // replaces m_dir/run.
    for (const auto &[name, value] : appOptions.environment) m_env[name] = value;
    std::vector<std::string> args = {"server",         "-o", "server-port=" + std::to_string(m_port), "-o",
                                     "log-level=info", "-o", "log-file=" + m_dir + "/app.log"};
    // The caller's server arguments come after the defaults.
    args.insert(args.end(), appOptions.serverArgs.begin(), appOptions.serverArgs.end());
    bool started = false;
    {
        // The environment is changed only around start, so the child inherits it and the test
        // process gets its own values back right after.
        ScopedEnvironment environment(m_env);
        started = m_app.start(ZYL_PRINTER_APP_BIN, args, m_dir + "/app.out");
    }
    if (!started) throw std::runtime_error("zyl-printer-app did not start");
    // Ready means a successful Get-Printer-Attributes response that contains printer-state,
    // checked every 200 ms for up to 30 s. If the process has exited, the loop stops at once and
    // the constructor throws with the log, instead of waiting out the full 30 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        IppPtr attrs = printerAttributes();
        if (attrs && ippGetStatusCode(attrs.get()) == IPP_STATUS_OK &&
            ippFindAttribute(attrs.get(), "printer-state", IPP_TAG_ENUM))
            return;
        if (!m_app.running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    throw std::runtime_error("zyl-printer-app did not offer the printer: " + logText());
}

PrinterApp::~PrinterApp()
{
    // Asks the server to stop and waits up to 20 s; only if that fails is it killed.
    if (!m_app.terminate(20000)) m_app.kill();
    // Sanitizer reports of the server (it inherits the test's sanitizer build).
    const std::string out = readFile(m_dir + "/app.out");
    // Any one of these markers fails the current test once (hence the break), with the whole
    // captured output attached.
    for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (out.find(mark) != std::string::npos) {
            ADD_FAILURE() << "zyl-printer-app reported:\n" << out;
            break;
        }
    removeTree(m_dir);
}

std::string PrinterApp::lower(std::string s)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string PrinterApp::printerUri() const
{
    return "ipp://localhost:" + std::to_string(m_port) + "/ipp/print/" + printerName();
}

std::string PrinterApp::webUrl(const std::string &page) const
{
    // page is appended directly after the printer name, so it carries its own leading slash, or is
    // empty for the printer's main page.
    return "http://localhost:" + std::to_string(m_port) + "/" + printerName() + page;
}

std::string PrinterApp::logText() const
{
    // The server's log file first, then its captured stdout and stderr.
    return readFile(m_dir + "/app.log") + readFile(m_dir + "/app.out");
}

ToolResult PrinterApp::runClient(const std::vector<std::string> &args, int timeoutMs)
{
    // The client gets the server's environment, so it looks in the same runtime and config
    // directories and reaches the same control socket.
    ScopedEnvironment environment(m_env);
    return runTool(ZYL_PRINTER_APP_BIN, args, m_dir + "/client.log", timeoutMs);
}

// Finds the first "Listening for connections on '/..." line in the log; the leading slash in the
// mark means only absolute paths match. Returns an empty string until that line has been logged.
std::string PrinterApp::controlSocket() const
{
    const std::string log = readFile(m_dir + "/app.log");
    const std::string mark = "Listening for connections on '/";
    const size_t at = log.find(mark);
    if (at == std::string::npos) return "";
    // Moves back one character so the leading slash stays, e.g. "...on '/r/s.sock'" gives
    // "/r/s.sock".
    const size_t start = at + mark.size() - 1;
    return log.substr(start, log.find('\'', start) - start);
}

// Sends Print-Job with the file as its document, always as user "tester", with options encoded as
// job attributes. Returns the job id, or 0 on failure; status receives the IPP status, or
// cupsLastError when no response came.
int PrinterApp::submit(const std::string &file, const std::string &format, const Options &options, ipp_status_t *status)
{
    ipp_t *req = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri().c_str());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format.c_str());
    cups_option_t *cupsOptions = nullptr;
    int count = 0;
    for (const auto &[name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &cupsOptions);
    cupsEncodeOptions2(req, count, cupsOptions, IPP_TAG_JOB);
    cupsFreeOptions(count, cupsOptions);
    IppPtr response = request(m_port, req, "/ipp/print/" + printerName(), file.c_str());
    const ipp_status_t code = response ? ippGetStatusCode(response.get()) : cupsLastError();
    if (status) *status = code;
    ipp_attribute_t *id = response ? ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
    // Every status up to successful-ok-events-complete counts as success, so for example
    // successful-ok-ignored-or-substituted-attributes still returns the id. A missing job-id also
    // gives 0.
    return code <= IPP_STATUS_OK_EVENTS_COMPLETE && id ? ippGetInteger(id, 0) : 0;
}

// Attributes missing from the response, or a missing response, leave the JobState fields at their
// defaults.
JobState PrinterApp::job(int id)
{
    ipp_t *req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri().c_str());
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    IppPtr response = request(m_port, req, "/ipp/print/" + printerName());
    JobState s;
    if (!response) return s;
    if (ipp_attribute_t *a = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM)) s.state = ippGetInteger(a, 0);
    if (ipp_attribute_t *a = ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i) s.reasons.emplace_back(ippGetString(a, i, nullptr));
    if (ipp_attribute_t *a = ippFindAttribute(response.get(), "job-state-message", IPP_TAG_TEXT))
        s.message = ippGetString(a, 0, nullptr);
    return s;
}

ipp_status_t PrinterApp::release(int id)
{
    ipp_t *req = ippNewRequest(IPP_OP_RELEASE_JOB);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri().c_str());
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
    IppPtr response = request(m_port, req, "/ipp/print/" + printerName());
    // service-unavailable stands for "no response at all", which request() reports as null.
    return response ? ippGetStatusCode(response.get()) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

// The do-while makes at least one query even with a zero timeout. States from canceled upward
// (canceled, aborted, completed) end the wait; on timeout the last state seen is returned.
JobState PrinterApp::waitForJob(int id, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    JobState s;
    do {
        s = job(id);
        if (s.state >= IPP_JSTATE_CANCELED) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return s;
}

std::unique_ptr<ipp_t, void (*)(ipp_t *)> PrinterApp::printerAttributes()
{
    ipp_t *req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri().c_str());
    // Ask for media-col-database by name as well, since IPP's "all" group does not include it.
    static const char *const requested[] = {"all", "media-col-database"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, requested);
    return request(m_port, req, "/ipp/print/" + printerName());
}

std::vector<std::string> PrinterApp::printerReasons()
{
    std::vector<std::string> out;
    IppPtr attrs = printerAttributes();
    if (!attrs) return out;
    if (ipp_attribute_t *a = ippFindAttribute(attrs.get(), "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(a); ++i) out.emplace_back(ippGetString(a, i, nullptr));
    return out;
}

// Returns 0 when there is no answer; real printer-state values start at 3 (idle).
int PrinterApp::printerState()
{
    IppPtr attrs = printerAttributes();
    ipp_attribute_t *a = attrs ? ippFindAttribute(attrs.get(), "printer-state", IPP_TAG_ENUM) : nullptr;
    return a ? ippGetInteger(a, 0) : 0;
}

std::string PrinterApp::webPage(const std::string &page)
{
    // 30 s timeout here, longer than the 5 s used for IPP requests.
    http_t *http = httpConnect2("localhost", m_port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) return "";
    std::string body;
    const std::string path = "/" + printerName() + page;
    httpClearFields(http);
    // Returns an empty string if the connection or the GET fails; other HTTP statuses come back
    // with httpAnswer's prefix.
    if (httpGet(http, path.c_str()) == 0) body = httpAnswer(http);
    httpClose(http);
    return body;
}

std::string httpAnswer(http_t *http, std::string *cookie)
{
    http_status_t status;
    // Skips 100-continue updates until a final status arrives.
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {}
    if (const char *set = httpGetCookie(http); cookie && set && *set)
        *cookie = std::string(set).substr(0, std::string(set).find(';'));
    std::string body;
    char buffer[8192];
    ssize_t n;
    while ((n = httpRead2(http, buffer, sizeof buffer)) > 0) body.append(buffer, static_cast<size_t>(n));
    // A non-200 answer is prefixed with its numeric status, e.g. "HTTP 401\n" followed by the
    // body, so tests can match on the code.
    if (status != HTTP_STATUS_OK) body = "HTTP " + std::to_string(status) + "\n" + body;
    return body;
}

// Decodes with the application's own JPEG or PNG readers into a FittingTarget of the given size,
// scaling and turn, then applies the same colour matching. Throws with the decoder's message on
// failure.
zylapp::RgbImage referencePage(const std::string &file, bool png, uint32_t width, uint32_t height,
                               zylapp::Scaling scaling, zylapp::Turn turn)
{
    zylapp::FittingTarget target(width, height, scaling, turn);
    std::string error;
    const bool ok = png ? zylapp::readPng(file, target, error) : zylapp::readJpeg(file, target, error);
    if (!ok) throw std::runtime_error("reference: " + error);
    return colourMatched(target.page());
}

zylapp::RgbImage colourMatched(const zylapp::RgbImage &page)
{
    const std::string share = ZYL_PRINTER_APP_SHARE;
    cmsHPROFILE in = cmsOpenProfileFromFile((share + "/srgb.icc").c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile((share + "/zyl-r7310.icc").c_str(), "r");
    if (!in || !out) throw std::runtime_error("the shipped profiles cannot be opened");
    // Perceptual transform from the shipped sRGB profile to the shipped printer profile, 8 bits
    // per channel RGB on both sides.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    zylapp::RgbImage result = page;
    // Counted in pixels, not bytes: width*height RGB triples.
    cmsDoTransform(t, page.rgb.data(), result.rgb.data(), page.width * page.height);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

// Compares byte by byte. Different sizes or empty input give a maximum of 256, above any real byte
// difference. Example: {10,20} against {13,20} gives maximum 3 and mean 1.5.
Difference compare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    Difference d;
    if (a.size() != b.size() || a.empty()) {
        d.maximum = 256;
        return d;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.maximum = std::max(d.maximum, diff);
        sum += diff;
    }
    d.mean = sum / a.size();
    return d;
}

zylapp::RgbImage testPicture(uint32_t width, uint32_t height)
{
    zylapp::RgbImage img;
    img.width = width;
    img.height = height;
    img.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Red rises left to right, green top to bottom, and blue alternates 40 and 200 in
            // 64-pixel squares. At (150,10) in 300x200: red 255*150/300=127, green 2550/200=12,
            // and (2+0)%2=0 gives blue 40.
            uint8_t *p = &img.rgb[(static_cast<size_t>(y) * width + x) * 3];
            // 255*x is computed in 32 bits before dividing; since x is below width, the value
            // stays under 255.
            p[0] = static_cast<uint8_t>(255 * x / width);
            p[1] = static_cast<uint8_t>(255 * y / height);
            p[2] = static_cast<uint8_t>(((x / 64) + (y / 64)) % 2 ? 200 : 40);
        }
    return img;
}

void writeJpeg(const std::string &path, const zylapp::RgbImage &image, int quality)
{
    ztest::JpegOptions options;
    options.quality = quality;
    options.fullChroma = false;
    // Throws when the shared JPEG writer reports failure.
    if (!ztest::writeRgbJpeg(path, image.width, image.height, image.rgb.data(), options))
        throw std::runtime_error("cannot write " + path);
}

void writePng(const std::string &path, const zylapp::RgbImage &image)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // Eight-bit RGB without interlacing; each row is written straight out of the packed rgb
    // buffer.
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, &image.rgb[static_cast<size_t>(y) * image.width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Writes a PWG header that announces width x height pixels but follows it with only `lines` white
// rows, so the file can claim more rows than it holds.
void writePwgHeader(const std::string &path, uint32_t width, uint32_t height, unsigned dpi, uint32_t lines)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    cups_raster_t *ras = cupsRasterOpen(fileno(f), CUPS_RASTER_WRITE_PWG);
    // Page size in hundredths of a millimetre: pixels*2540/dpi, e.g. 2480 px at 300 dpi gives
    // 20997.
    pwg_media_t *media = pwgMediaForSize(static_cast<int>(std::lround(width * 2540.0 / dpi)),
                                         static_cast<int>(std::lround(height * 2540.0 / dpi)));
    cups_page_header2_t header;
    if (!ras || !media ||
        !cupsRasterInitPWGHeader(&header, media, "srgb_8", static_cast<int>(dpi), static_cast<int>(dpi), "one-sided",
                                 nullptr))
        throw std::runtime_error("cannot make a raster header: " + std::string(cupsLastErrorString()));
    // These override the dimensions cupsRasterInitPWGHeader derived from the media, so the header
    // states the exact pixel counts; srgb_8 uses 3 bytes per pixel.
    header.cupsWidth = width;
    header.cupsHeight = height;
    header.cupsBytesPerLine = width * 3;
    if (!cupsRasterWriteHeader2(ras, &header)) throw std::runtime_error("cannot write the raster header");
    std::vector<uint8_t> white(size_t{width} * 3, 255);
    for (uint32_t y = 0; y < lines; ++y) cupsRasterWritePixels(ras, white.data(), width * 3);
    cupsRasterClose(ras);
    std::fclose(f);
}

// Same as the other overload, but with quality fixed at 90, the given bytes placed in an APP1
// segment, and optional progressive coding.
void writeJpeg(const std::string &path, const zylapp::RgbImage &image, const std::vector<uint8_t> &app1,
               bool progressive)
{
    ztest::JpegOptions options;
    options.quality = 90;
    options.app1 = app1;
    options.progressive = progressive;
    options.fullChroma = false;
    if (!ztest::writeRgbJpeg(path, image.width, image.height, image.rgb.data(), options))
        throw std::runtime_error("cannot write " + path);
}

void writePdfOfJpeg(const std::string &path, const std::string &jpeg, uint32_t width, uint32_t height,
                    unsigned pageWidth, unsigned pageHeight)
{
    writePdfOfJpegs(path, {jpeg}, width, height, pageWidth, pageHeight);
}

// Builds a minimal PDF by hand: each JPEG is embedded unchanged with DCTDecode and stretched over
// the full page by the cm matrix in the content stream. Every image declares the same width and
// height, and every page the same size in points.
void writePdfOfJpegs(const std::string &path, const std::vector<std::string> &jpegs, uint32_t width, uint32_t height,
                     unsigned pageWidth, unsigned pageHeight)
{
    const std::string w = std::to_string(pageWidth), h = std::to_string(pageHeight);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    // Objects 1 and 2: catalog and page tree; then page, image and content of each page.
    std::string kids;
    // Page i is object 3+3i, its image 4+3i and its content 5+3i. With two JPEGs, kids is "3 0 R 6
    // 0 R " and the file has objects 1 to 8.
    for (size_t i = 0; i < jpegs.size(); ++i) kids += std::to_string(3 + 3 * i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(jpegs.size()) + " >>",
    };
    for (size_t i = 0; i < jpegs.size(); ++i) {
        const std::string image = std::to_string(4 + 3 * i), contents = std::to_string(5 + 3 * i);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                          "] /Resources << /XObject << /Im0 " + image + " 0 R >> >> /Contents " + contents + " 0 R >>");
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) +
                          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                          std::to_string(jpegs[i].size()) + " >>\nstream\n" + jpegs[i] + "\nendstream");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, giving the byte position the xref
        // table needs.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // There are objects+1 entries because entry 0 is the head of the free list. Each entry is
    // exactly 20 bytes, as formatted below.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

// Rewrites the height and width in the first baseline (C0) or progressive (C2) frame header found
// from byte 2 on, leaving the coded data as it was, so the file claims a size other than the one
// it encodes. Throws if no such header is found.
void claimJpegSize(const std::string &path, uint16_t width, uint16_t height)
{
    std::string bytes = readFile(path);
    // The loop bound keeps i+8, the last byte written, inside the buffer.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (uint8_t(bytes[i]) == 0xFF && (uint8_t(bytes[i + 1]) == 0xC0 || uint8_t(bytes[i + 1]) == 0xC2)) {
            // Frame header layout: marker, two-byte length, precision byte, then height and width
            // big-endian at offsets 5 to 8.
            bytes[i + 5] = char(height >> 8);
            bytes[i + 6] = char(height & 0xFF);
            bytes[i + 7] = char(width >> 8);
            bytes[i + 8] = char(width & 0xFF);
            std::ofstream(path, std::ios::binary) << bytes;
            return;
        }
    throw std::runtime_error("no frame header in " + path);
}

// Writes the whole image as one PWG page, with the media size derived from the pixel size and dpi
// as in writePwgHeader.
void writePwgRaster(const std::string &path, const zylapp::RgbImage &image, unsigned dpi)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    cups_raster_t *ras = cupsRasterOpen(fileno(f), CUPS_RASTER_WRITE_PWG);
    pwg_media_t *media = pwgMediaForSize(static_cast<int>(std::lround(image.width * 2540.0 / dpi)),
                                         static_cast<int>(std::lround(image.height * 2540.0 / dpi)));
    cups_page_header2_t header;
    if (!ras || !media ||
        !cupsRasterInitPWGHeader(&header, media, "srgb_8", static_cast<int>(dpi), static_cast<int>(dpi), "one-sided",
                                 nullptr))
        throw std::runtime_error("cannot make a raster header: " + std::string(cupsLastErrorString()));
    header.cupsWidth = image.width;
    header.cupsHeight = image.height;
    header.cupsBytesPerLine = image.width * 3;
    if (!cupsRasterWriteHeader2(ras, &header)) throw std::runtime_error("cannot write the raster header");
    // The const_cast is needed because cupsRasterWritePixels takes a non-const pointer.
    for (uint32_t y = 0; y < image.height; ++y)
        cupsRasterWritePixels(ras, const_cast<uint8_t *>(&image.rgb[static_cast<size_t>(y) * image.width * 3]),
                              image.width * 3);
    cupsRasterClose(ras);
    std::fclose(f);
}

}  // namespace zylapptest
