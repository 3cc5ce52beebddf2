// The printer application's image path for a 6000 x 4000 JPEG (24
// megapixels, quality 90, 4:2:0 like a camera's) printed on 4x6 paper:
//
// - BM_AppImagePath: the application's own functions, as its JPEG filter
//   runs them: readJpeg into a FittingTarget (libjpeg's DCT scaling, the
//   fitting to 1844 x 1240), the page request of printJobPage, and
//   Sdk::printPage (paper, the shipped profiles through zylusb_setIcctable,
//   the SDK's colour matching and pipeline, the writes, the wait until the
//   printer has taken the job) to a virtual printer process.
// - BM_ReferenceImagePath: the same work written directly: libjpeg with the
//   same DCT scale, the same bilinear fill, cmsDoTransform with the same
//   profiles and intent, and the page written straight to another virtual
//   printer's socket (Print Command, 4096-byte messages, Get Status).
// - BM_AppOverReference: one of each per iteration, taking turns, so that
//   the load of a shared machine falls on both alike; `ratio` is the
//   application's time over the reference's. The first page of each (the
//   application builds its colour world there, as after a server start) is
//   timed apart, before the iterations: first_app_ms, first_reference_ms.
//   The two benchmarks above also print such a first page before their
//   iterations (first_ms).
//
// Memory, in the first two only, over their first page (which the sampling
// of the memory slows a little): rss_start_MB is this process's resident
// size before it, rss_peak_MB the largest while it runs. Run one benchmark
// alone (--benchmark_filter) for figures of that path alone; the photo is
// made before. Stage counters (ms, per page) show where the time goes.
// Between pages, outside the timing, each printer writes its page file.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image_fit.h"
#include "jpeg_file.h"
#include "media_table.h"
#include "page_printer.h"
#include "raw_page.h"
#include "sdk_printer.h"
#include "seqpacket_client.h"
#include "virtual_printer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr size_t kBlock = 4096;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- the photo ------------------------------------------------------------------

// A photo-like picture: a sky gradient, hills of smooth colour, fine grain
// and edges, so that the JPEG holds about what a camera's would.
std::vector<uint8_t> photoPixels()
{
    std::vector<uint8_t> rgb(size_t(kPhotoWidth) * kPhotoHeight * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kPhotoHeight; ++y) {
        uint8_t *row = &rgb[size_t(y) * kPhotoWidth * 3];
        for (uint32_t x = 0; x < kPhotoWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            const double hill = 2200 + 500 * std::sin(x * 0.0013) + 120 * std::sin(x * 0.011);
            int r, g, b;
            if (y < hill) {
                r = 90 + int(y * 80 / hill);
                g = 140 + int(y * 70 / hill);
                b = 230 - int(y * 30 / hill);
            } else {
                const double t = (y - hill) / (kPhotoHeight - hill);
                r = 60 + int(90 * t) + int(30 * std::sin(x * 0.05 + y * 0.03));
                g = 120 + int(40 * t) + int(25 * std::sin(x * 0.021 - y * 0.017));
                b = 40 + int(30 * t);
            }
            row[3 * x] = uint8_t(std::clamp(r + grain, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(g + grain, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(b + grain, 0, 255));
        }
    }
    return rgb;
}

struct PhotoFile {
    std::filesystem::path dir;
    std::string path;
    PhotoFile()
    {
        dir = std::filesystem::temp_directory_path() /
              ("zyl-app-image-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir);
        path = (dir / "photo.jpg").string();
        ztest::JpegOptions options;
        options.quality = 90;
        options.fullChroma = false;
        const std::vector<uint8_t> rgb = photoPixels();
        if (!ztest::writeRgbJpeg(path, kPhotoWidth, kPhotoHeight, rgb.data(), options)) path.clear();
    }
    ~PhotoFile()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const std::string &photo()
{
    static const PhotoFile file;
    return file.path;
}

const zylapp::MediaKind &paper()
{
    return *zylapp::findMediaByName("na_index-4x6_4x6in");
}

// ---- memory ----------------------------------------------------------------------

// A "Vm...:" field of /proc/self/status in kB; -1 when it cannot be read.
long statusKb(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// The process's resident memory over one page: the size before it and the
// largest size a thread sees while it runs (VmRSS every 2 ms; the kernel's
// own peak, VmHWM, misses buffers unmapped again before it is read).
class PeakMeter {
public:
    void begin()
    {
        m_start = m_peak = statusKb("VmRSS");
        m_stop = false;
        m_sampler = std::thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), statusKb("VmRSS"));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void end()
    {
        m_stop = true;
        m_sampler.join();
        m_peak = std::max(m_peak.load(), statusKb("VmRSS"));
    }
    double startMegabytes() const { return m_start / 1024.0; }
    double peakMegabytes() const { return m_peak / 1024.0; }

private:
    long m_start = -1;
    std::atomic<long> m_peak{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};

// Outside the timing: waits until the printer has written the page out, so
// that its page writing never overlaps the next page, and empties its page
// directory.
bool settle(zyltest::VirtualPrinter &printer)
{
    const bool written = !printer.waitForPages(1, std::chrono::seconds(20)).empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(printer.outDir(), ec))
        std::filesystem::remove(entry.path(), ec);
    return written;
}

// ---- the application's path ----------------------------------------------------

struct Stages {
    double decodeFit = 0, print = 0, decode = 0, resample = 0, colour = 0, send = 0;
};

class AppPath {
public:
    AppPath() : m_printer(options())
    {
        m_printer.control("remaining 4000000000");
        ::setenv("QORUSB_DEVICE_DIR", m_printer.deviceDir().c_str(), 1);
        // As the server starts: the SDK kept open, then the look for printers.
        uint16_t code = 0;
        m_open = zylapp::Sdk::keepOpen(code);
        const std::vector<std::string> labels = zylapp::Sdk::probeLabels();
        if (!labels.empty()) m_label = labels.front();
    }
    ~AppPath()
    {
        if (m_open) zylapp::Sdk::release();
    }
    bool ready() const { return m_open && !m_label.empty() && !photo().empty(); }

    // One photo printed as the JPEG filter prints it, on a thread of its own
    // as PAPPL runs a job; false with a message.
    bool printOne(Stages &stages, std::string &error)
    {
        bool ok = false;
        std::thread job([&] { ok = printOnJobThread(stages, error); });
        job.join();
        return ok;
    }
    zyltest::VirtualPrinter &printer() { return m_printer; }

private:
    bool printOnJobThread(Stages &stages, std::string &error)
    {
        const Clock::time_point start = Clock::now();
        const zylapp::MediaKind &media = paper();
        zylapp::FittingTarget target(media.width, media.height, zylapp::Scaling::Fill, zylapp::Turn::Auto);
        if (!zylapp::readJpeg(photo(), target, error)) return false;
        zylapp::RgbImage page = target.page();
        const Clock::time_point fitted = Clock::now();
        const zylapp::PageRequest request = zylapp::pageRequest(media, page, {}, ZYLAPP_PROFILE_DIR);
        uint16_t code = 0;
        const zylapp::PageOutcome outcome =
            zylapp::Sdk::printPage(m_label, request, code, error, std::chrono::seconds(120));
        stages.decodeFit += std::chrono::duration<double, std::milli>(fitted - start).count();
        stages.print += msSince(fitted);
        return outcome == zylapp::PageOutcome::Printed;
    }
    static zyltest::VirtualPrinterOptions options()
    {
        zyltest::VirtualPrinterOptions o;
        o.serial = "ZV000001";
        return o;
    }
    zyltest::VirtualPrinter m_printer;
    bool m_open = false;
    std::string m_label;
};

// ---- the reference ------------------------------------------------------------

struct JpegErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorJump *>(info->err)->jump, 1);
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The fill scale of a picture of w x h on the page (no turn: both are wide).
double fillScale(double w, double h, const zylapp::MediaKind &media)
{
    return std::max(media.width / w, media.height / h);
}

// libjpeg decoding at the smallest eighth of the size that is still at
// least as large as the print (the DCT scaling the application chooses).
bool decodeScaled(const std::string &path, const zylapp::MediaKind &media, Picture &out)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    jpeg_decompress_struct info;
    JpegErrorJump errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    const double scale = fillScale(info.image_width, info.image_height, media);
    const unsigned eighths = std::clamp(unsigned(std::ceil(scale * 8 - 1e-9)), 1u, 8u);
    info.scale_num = eighths;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.rgb[size_t(info.output_scanline) * out.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

// Bilinear fill, centred and cropped: sample positions per column and per row
// once, then each pixel from its four neighbours.
void fillPage(const Picture &src, const zylapp::MediaKind &media, std::vector<uint8_t> &page)
{
    const uint32_t pw = media.width, ph = media.height;
    page.resize(size_t(pw) * ph * 3);
    const double scale = fillScale(src.width, src.height, media);
    const double offX = (pw - src.width * scale) / 2, offY = (ph - src.height * scale) / 2;
    struct Tap {
        uint32_t i0, i1;
        float f;
    };
    auto taps = [scale](uint32_t n, double off, uint32_t size) {
        std::vector<Tap> t(n);
        for (uint32_t k = 0; k < n; ++k) {
            const double p = std::clamp((k + 0.5 - off) / scale - 0.5, 0.0, size - 1.0);
            const uint32_t i0 = uint32_t(p);
            t[k] = {i0, std::min(i0 + 1, size - 1), float(p - i0)};
        }
        return t;
    };
    const std::vector<Tap> cols = taps(pw, offX, src.width), rows = taps(ph, offY, src.height);
    for (uint32_t y = 0; y < ph; ++y) {
        const uint8_t *a = &src.rgb[size_t(rows[y].i0) * src.width * 3];
        const uint8_t *b = &src.rgb[size_t(rows[y].i1) * src.width * 3];
        const float fv = rows[y].f;
        uint8_t *out = &page[size_t(y) * pw * 3];
        for (uint32_t x = 0; x < pw; ++x) {
            const Tap &c = cols[x];
            for (int k = 0; k < 3; ++k) {
                const float top = a[3 * c.i0 + k] + (a[3 * c.i1 + k] - a[3 * c.i0 + k]) * c.f;
                const float bottom = b[3 * c.i0 + k] + (b[3 * c.i1 + k] - b[3 * c.i0 + k]) * c.f;
                out[3 * x + k] = uint8_t(top + (bottom - top) * fv + 0.5f);
            }
        }
    }
}

class ReferencePath {
public:
    ReferencePath() : m_printer(options())
    {
        m_printer.control("remaining 4000000000");
        m_connected = m_link.connect(m_printer.socketPath());
        const std::string dir = ZYLAPP_PROFILE_DIR;
        m_in = cmsOpenProfileFromFile((dir + "/" + zylapp::kInputProfile).c_str(), "r");
        m_out = cmsOpenProfileFromFile((dir + "/" + zylapp::kPrinterProfile).c_str(), "r");
        if (m_in && m_out) m_transform = cmsCreateTransform(m_in, TYPE_RGB_8, m_out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    }
    ~ReferencePath()
    {
        if (m_transform) cmsDeleteTransform(m_transform);
        if (m_in) cmsCloseProfile(m_in);
        if (m_out) cmsCloseProfile(m_out);
    }
    bool ready() const { return m_connected && m_transform && !photo().empty(); }

    bool printOne(Stages &stages, std::string &error)
    {
        const zylapp::MediaKind &media = paper();
        Clock::time_point t = Clock::now();
        Picture picture;
        if (!decodeScaled(photo(), media, picture)) {
            error = "libjpeg could not decode the photo";
            return false;
        }
        stages.decode += msSince(t);
        t = Clock::now();
        std::vector<uint8_t> page;
        fillPage(picture, media, page);
        picture = Picture();
        stages.resample += msSince(t);
        t = Clock::now();
        cmsDoTransform(m_transform, page.data(), page.data(), media.width * media.height);
        stages.colour += msSince(t);
        t = Clock::now();
        m_job = uint8_t(m_job % 255 + 1);
        const zylemu::RawPageResult sent = zylemu::printRawPage(m_link, m_job, media.width, media.height, page, kBlock);
        stages.send += msSince(t);
        if (sent.outcome != zylemu::RawPageOutcome::Done) error = "the printer did not take the page";
        return sent.outcome == zylemu::RawPageOutcome::Done;
    }
    zyltest::VirtualPrinter &printer() { return m_printer; }

private:
    static zyltest::VirtualPrinterOptions options()
    {
        zyltest::VirtualPrinterOptions o;
        o.serial = "ZV000002";
        return o;
    }
    zyltest::VirtualPrinter m_printer;
    zylemu::SeqpacketClient m_link;
    bool m_connected = false;
    cmsHPROFILE m_in = nullptr, m_out = nullptr;
    cmsHTRANSFORM m_transform = nullptr;
    uint8_t m_job = 0;
};

// ---- benchmarks -------------------------------------------------------------------

void stageCounters(benchmark::State &state, const Stages &s, bool app)
{
    const auto avg = [](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    if (app) {
        state.counters["decode_fit_ms"] = avg(s.decodeFit);
        state.counters["colour_send_ms"] = avg(s.print);
    } else {
        state.counters["decode_ms"] = avg(s.decode);
        state.counters["resample_ms"] = avg(s.resample);
        state.counters["colour_ms"] = avg(s.colour);
        state.counters["send_ms"] = avg(s.send);
    }
}

// One page of `path` timed (ms); false when it failed.
template <class Path>
bool timedPage(Path &path, Stages &stages, double &ms, std::string &error)
{
    const Clock::time_point t = Clock::now();
    const bool ok = path.printOne(stages, error);
    ms += msSince(t);
    if (ok && !settle(path.printer())) {
        error = "the printer wrote no page";
        return false;
    }
    return ok;
}

template <class Path>
void runPath(benchmark::State &state, bool app)
{
    Path path;
    if (!path.ready()) {
        state.SkipWithError("set-up failed (photo, printer, SDK or profiles)");
        return;
    }
    Stages firstStages, stages;
    PeakMeter meter;
    double firstMs = 0;
    std::string error;
    meter.begin();
    const bool firstOk = timedPage(path, firstStages, firstMs, error);
    meter.end();
    if (!firstOk) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const bool ok = path.printOne(stages, error);
        state.PauseTiming();
        if (!ok || !settle(path.printer())) {
            state.SkipWithError(ok ? "the printer wrote no page" : error.c_str());
            break;
        }
        state.ResumeTiming();
    }
    stageCounters(state, stages, app);
    state.counters["first_ms"] = firstMs;
    state.counters["rss_start_MB"] = meter.startMegabytes();
    state.counters["rss_peak_MB"] = meter.peakMegabytes();
}

void BM_AppImagePath(benchmark::State &state)
{
    runPath<AppPath>(state, true);
}
BENCHMARK(BM_AppImagePath)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceImagePath(benchmark::State &state)
{
    runPath<ReferencePath>(state, false);
}
BENCHMARK(BM_ReferenceImagePath)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppOverReference(benchmark::State &state)
{
    AppPath app;
    ReferencePath reference;
    if (!app.ready() || !reference.ready()) {
        state.SkipWithError("set-up failed (photo, printer, SDK or profiles)");
        return;
    }
    // The first page of each, on its own: the application sets up its colour
    // world there (and the colour library builds its grid after it), as
    // after a start of the server.
    Stages firstStages;
    double appFirstMs = 0, referenceFirstMs = 0;
    std::string error;
    if (!timedPage(app, firstStages, appFirstMs, error) ||
        !timedPage(reference, firstStages, referenceFirstMs, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Stages appStages, referenceStages;
    double appMs = 0, referenceMs = 0;
    for (auto _ : state) {
        if (!timedPage(app, appStages, appMs, error) || !timedPage(reference, referenceStages, referenceMs, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const auto avg = [](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["app_ms"] = avg(appMs);
    state.counters["reference_ms"] = avg(referenceMs);
    state.counters["ratio"] = referenceMs > 0 ? appMs / referenceMs : 0;
    state.counters["first_app_ms"] = appFirstMs;
    state.counters["first_reference_ms"] = referenceFirstMs;
    state.counters["first_ratio"] = referenceFirstMs > 0 ? appFirstMs / referenceFirstMs : 0;
}
BENCHMARK(BM_AppOverReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
