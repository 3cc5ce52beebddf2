/*
 * Reads PDF documents through poppler's pdfinfo and pdftoppm, each run as a child process with
 * memory and CPU limits whose standard output is read through a pipe. readPdfPages parses
 * pdfinfo's text into page sizes in points, turned by their rotation. pdfRenderDpi chooses the
 * resolution that makes a page fill or fit the target pixels. renderPdfPage then reads pdftoppm's
 * binary PPM row by row into a DecodeTarget. Helper owns each child's pid and stream and reaps the
 * child on finish, stop or destruction.
 */
#include "pdf_document.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media_table.h"

namespace zylapp {

namespace {

// Limits of a helper process.
constexpr rlim_t kHelperMemory = rlim_t{1} << 30;  // address space
// kHelperMemory is 1 GiB of address space; this limit is in CPU seconds.
constexpr rlim_t kHelperCpuSeconds = 120;

// Searches PATH in order and returns the first executable match. An unset or empty PATH uses
// /usr/bin:/bin, and an empty element means the current directory.
std::string findProgram(const char *name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// A helper process whose standard output is read through a stream.
class Helper {
public:
    // argv points into `all` and is built before fork, so the child needs no allocation before
    // exec.
    Helper(const std::string &program, const std::vector<std::string> &args)
    {
        std::vector<char *> argv;
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        // O_CLOEXEC keeps the pipe ends out of other children. dup2 onto descriptor 1 gives the
        // child a stdout without that flag. On failure, stream() stays null.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(out[1], 1);
            dup2(null, 2);
            const rlimit memory{kHelperMemory, kHelperMemory}, cpu{kHelperCpuSeconds, kHelperCpuSeconds};
            setrlimit(RLIMIT_AS, &memory);
            setrlimit(RLIMIT_CPU, &cpu);
            execv(argv[0], argv.data());
            // 127 when exec fails, which finish reports as false.
            _exit(127);
        }
        // The parent closes the write end so that reading sees end of file once the child exits.
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            return;
        }
        // From here the stream owns the read descriptor.
        m_stream = fdopen(out[0], "rb");
        if (!m_stream) close(out[0]);
    }
    ~Helper() { finish(); }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    FILE *stream() const { return m_stream; }
    // Waits for the process; true when it exited with status 0.
    bool finish()
    {
        // The read end is closed before waiting, so a child still writing gets an error on the
        // closed pipe instead of blocking forever.
        if (m_stream) {
            std::fclose(m_stream);
            m_stream = nullptr;
        }
        if (m_pid > 0) {
            int status = 0;
            // Waiting is retried when a signal interrupts it.
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
            m_pid = -1;
            // Later calls skip the wait and return this stored result.
            m_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return m_ok;
    }
    // Stops the process early (the reader gave up).
    void stop()
    {
        // Killing before finish keeps the wait short, and the result is then false.
        if (m_pid > 0) kill(m_pid, SIGKILL);
        finish();
    }

private:
    pid_t m_pid = -1;
    FILE *m_stream = nullptr;
    bool m_ok = false;
};

// One whitespace-separated number of a PPM header, skipping comments.
bool ppmNumber(FILE *in, unsigned &value)
{
    // Skips whitespace and comment lines before the digits.
    int c = std::fgetc(in);
    while (c == '#' || std::isspace(c)) {
        if (c == '#')
            while (c != '\n' && c != EOF) c = std::fgetc(in);
        c = std::fgetc(in);
    }
    if (c < '0' || c > '9') return false;
    uint64_t v = 0;
    // Accumulation stops once the value reaches 1000000, which keeps large header numbers bounded.
    while (c >= '0' && c <= '9' && v < 1000000) {
        v = v * 10 + static_cast<unsigned>(c - '0');
        c = std::fgetc(in);
    }
    value = static_cast<unsigned>(v);
    // Consuming the one byte after maxval leaves the stream at the first pixel byte.
    return std::isspace(c) != 0;  // exactly one whitespace byte ends the last number
}

}  // namespace

bool pdfToolsAvailable()
{
    return !findProgram("pdfinfo").empty() && !findProgram("pdftoppm").empty();
}

bool readPdfPages(const std::string &path, std::vector<PdfPage> &pages, std::string &error)
{
    const std::string program = findProgram("pdfinfo");
    if (program.empty()) {
        error = "PDF documents cannot be printed here: pdfinfo (poppler-utils) is missing.";
        return false;
    }
    // Only pages 1 to kMaxPdfPages get size lines. The "Pages:" line still gives the whole count.
    Helper helper(program, {"-f", "1", "-l", std::to_string(kMaxPdfPages), path});
    if (!helper.stream()) {
        error = "pdfinfo could not be started.";
        return false;
    }
    pages.clear();
    unsigned declared = 0;
    char line[512];
    while (std::fgets(line, sizeof line, helper.stream())) {
        unsigned number = 0;
        double w = 0, h = 0, rotation = 0;
        // Size lines are taken only in page order. A rot line turns the page just added, so 90 or
        // 270 degrees swaps width and height, while 180 does not.
        if (std::sscanf(line, "Pages: %u", &number) == 1)
            declared = number;
        else if (std::sscanf(line, "Page %u size: %lf x %lf", &number, &w, &h) == 3 && number == pages.size() + 1)
            pages.push_back({w, h});
        else if (std::sscanf(line, "Page %u rot: %lf", &number, &rotation) == 2 && number == pages.size() &&
                 std::lround(rotation) % 180 != 0)
            std::swap(pages.back().widthPoints, pages.back().heightPoints);
    }
    // A failed exit or no page sizes at all rejects the document.
    if (!helper.finish() || pages.empty()) {
        error = "The PDF document is damaged or empty.";
        return false;
    }
    // A document longer than the limit is refused as a whole, not cut short.
    if (declared > static_cast<unsigned>(kMaxPdfPages)) {
        error = "The PDF document has " + std::to_string(declared) + " pages; at most " + std::to_string(kMaxPdfPages) +
                " are printed in one job.";
        return false;
    }
    for (const PdfPage &p : pages)
        if (!(p.widthPoints >= 1 && p.heightPoints >= 1 && p.widthPoints <= 14400 && p.heightPoints <= 14400)) {
            error = "A page of the PDF document has no usable size.";
            return false;
        }
    return true;
}

double pdfRenderDpi(const PdfPage &page, uint32_t width, uint32_t height, Scaling scaling, Turn turn)
{
    // Sizes go in as hundredths of points only for their proportions. Only the plan's quarter
    // turns are used here.
    const FitPlan plan =
        planFit(static_cast<uint32_t>(std::lround(page.widthPoints * 100)),
                static_cast<uint32_t>(std::lround(page.heightPoints * 100)), width, height, scaling, turn);
    const bool odd = plan.quarterTurns % 2 == 1;
    const double w = (odd ? page.heightPoints : page.widthPoints) / 72.0;
    const double h = (odd ? page.widthPoints : page.heightPoints) / 72.0;
    // Fit takes the smaller scale and Fill the larger. Example: an unturned 4x6 inch page (288 x
    // 432 points) onto 1240 x 1844 pixels gives 310 and about 307.3, so Fit uses 307.3 and Fill
    // uses 310.
    double dpi = scaling == Scaling::Fit    ? std::min(width / w, height / h)
                 : scaling == Scaling::Fill ? std::max(width / w, height / h)
                                            : kPrinterDpi;
    // The result always lies between 1 and kMaxPdfDpi.
    return std::clamp(dpi, 1.0, kMaxPdfDpi);
}

bool renderPdfPage(const std::string &path, unsigned number, double dpi, DecodeTarget &target, std::string &error)
{
    const std::string program = findProgram("pdftoppm");
    if (program.empty()) {
        error = "PDF documents cannot be printed here: pdftoppm (poppler-utils) is missing.";
        return false;
    }
    char resolution[32];
    std::snprintf(resolution, sizeof resolution, "%.3f", dpi);
    Helper helper(program,
                  {"-r", resolution, "-f", std::to_string(number), "-l", std::to_string(number), "-singlefile", path});
    FILE *in = helper.stream();
    unsigned width = 0, height = 0, maximum = 0;
    // Only binary P6 data with a maximum value of 255 is accepted.
    if (!in || std::fgetc(in) != 'P' || std::fgetc(in) != '6' || !ppmNumber(in, width) || !ppmNumber(in, height) ||
        !ppmNumber(in, maximum) || maximum != 255) {
        // Killing the child keeps the wait from hanging on one that is still writing.
        helper.stop();
        error = "Page " + std::to_string(number) + " of the PDF document cannot be rendered.";
        return false;
    }
    if (!target.begin(width, height, 1, error)) {
        helper.stop();
        return false;
    }
    // Each row holds three bytes per pixel.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (unsigned y = 0; y < height; ++y) {
        if (std::fread(row.data(), 1, row.size(), in) != row.size()) {
            helper.stop();
            error = "Page " + std::to_string(number) + " of the PDF document ended while it was rendered.";
            return false;
        }
        target.row(row.data());
    }
    // A complete image still fails if pdftoppm exits with an error.
    if (!helper.finish()) {
        error = "Page " + std::to_string(number) + " of the PDF document cannot be rendered.";
        return false;
    }
    return true;
}

}  // namespace zylapp
