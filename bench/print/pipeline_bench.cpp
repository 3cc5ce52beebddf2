// The image pipeline's stages on one 1844 x 1240 page, each beside its
// reference in the same run:
//   plain stage (with and without the component swap)  vs  memcpy
//   table stages (pre- and post-correction)            vs  a 256-entry lookup loop, cv::LUT
//   sharpening (five-tap and nine-tap)                  vs  cv::filter2D with a 3 x 3 kernel
//   colour matching through the colour library         vs  cmsDoTransform alone
// The stages run as printing runs them: in chunks of whole lines that fit the
// 131072-byte work buffer, handing their output to a sender that takes it.

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "print/device_state.h"
#include "icc_profiles.h"
#include "print/color_matching.h"
#include "print/file_access.h"
#include "print/image_pipeline.h"
#include "print/pixel_ops.h"
#include "color_grid_builder.h"
#include "grid_access.h"
#include "qorcm.h"

namespace {

using zyl::DeviceState;
using zyl::ImagePipeline;

constexpr uint32_t kWidth = 1844, kHeight = 1240, kLine = kWidth * 3;
constexpr size_t kPage = size_t(kLine) * kHeight;
constexpr uint32_t kChunkLines = zyl::kLineBufferSize / kLine;

const std::vector<uint8_t> &page()
{
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(kPage);
        std::mt19937 gen(42);
        // A photo-like page: smooth gradients with some noise.
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kLine; ++x)
                v[size_t(y) * kLine + x] =
                    static_cast<uint8_t>((x / 3 * 255 / kWidth + y * 255 / kHeight) / 2 + gen() % 16);
        return v;
    }();
    return p;
}

int takeAll(void *, const uint8_t *data, uint32_t *size, uint16_t *rResult)
{
    benchmark::DoNotOptimize(data);
    *rResult = 0;
    (void)size;
    return 1;
}

struct Rig {
    std::unique_ptr<DeviceState> state = std::make_unique<DeviceState>();
    std::unique_ptr<ImagePipeline> pipeline;
    std::vector<uint8_t> work = page();

    Rig()
    {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) state->preTables[c][i] = state->postTables[c][i] = static_cast<uint8_t>(i);
        state->imageWidth = kWidth;
        state->imageHeight = kHeight;
        state->components = 3;
        pipeline = std::make_unique<ImagePipeline>(*state);
        pipeline->setSender(&takeAll, nullptr);
    }

    // One page through the chosen stage, chunk by chunk, in place.
    void runPage(bool swap)
    {
        state->rowCounter = 0;
        for (uint32_t y = 0; y < kHeight; y += kChunkLines) {
            const uint32_t lines = std::min(kChunkLines, kHeight - y);
            uint32_t size = lines * kLine;
            uint16_t code = 0;
            pipeline->runStage(work.data() + size_t(y) * kLine, &size, &code, swap);
        }
    }
};

void pageBytes(benchmark::State &s)
{
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kPage));
}

// ---- plain stage vs memcpy -----------------------------------------------------

void BM_Memcpy(benchmark::State &s)
{
    std::vector<uint8_t> dst(kPage);
    for (auto _ : s) {
        std::memcpy(dst.data(), page().data(), kPage);
        benchmark::ClobberMemory();
    }
    pageBytes(s);
}
BENCHMARK(BM_Memcpy);

void BM_PlainStage(benchmark::State &s)
{
    Rig rig;
    rig.pipeline->chooseStage();
    const bool swap = s.range(0) != 0;
    for (auto _ : s) {
        rig.runPage(swap);
        benchmark::ClobberMemory();
    }
    pageBytes(s);
}
BENCHMARK(BM_PlainStage)->Arg(0)->Arg(1)->ArgName("swap");

// ---- table stages vs a lookup loop and cv::LUT -------------------------------------

uint8_t gammaEntry(int i)
{
    return static_cast<uint8_t>(255.0 * std::pow(i / 255.0, 1 / 2.2));
}

void BM_LookupLoop(benchmark::State &s)
{
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = gammaEntry(i);
    std::vector<uint8_t> dst(kPage);
    const uint8_t *src = page().data();
    for (auto _ : s) {
        for (size_t i = 0; i < kPage; ++i) dst[i] = lut[src[i]];
        benchmark::ClobberMemory();
    }
    pageBytes(s);
}
BENCHMARK(BM_LookupLoop);

void BM_CvLut(benchmark::State &s)
{
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = gammaEntry(i);
    cv::Mat src(kHeight, kWidth, CV_8UC3, const_cast<uint8_t *>(page().data()));
    cv::Mat dst(kHeight, kWidth, CV_8UC3);
    for (auto _ : s) {
        cv::LUT(src, lut, dst);
        benchmark::ClobberMemory();
    }
    pageBytes(s);
}
BENCHMARK(BM_CvLut);

void BM_PostCorrectionStage(benchmark::State &s)
{
    Rig rig;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) rig.state->postTables[c][i] = gammaEntry(i);
    rig.pipeline->chooseStage();
    const bool swap = s.range(0) != 0;
    for (auto _ : s) {
        rig.runPage(swap);
        benchmark::ClobberMemory();
    }
    pageBytes(s);
}
BENCHMARK(BM_PostCorrectionStage)->Arg(0)->Arg(1)->ArgName("swap");

// The pre-correction pass: from the caller's lines into the work buffer.
void BM_PreCorrectionPass(benchmark::State &s)
{
    Rig rig;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) rig.state->preTables[c][i] = gammaEntry(i);
    rig.pipeline->chooseStage();
    std::vector<uint8_t> work(zyl::kLineBufferSize);
    for (auto _ : s) {
        for (uint32_t y = 0; y < kHeight; y += kChunkLines) {
            const uint32_t lines = std::min(kChunkLines, kHeight - y);
            rig.pipeline->applyTableSet(work.data(), page().data() + size_t(y) * kLine, lines * kWidth,
                                        ImagePipeline::TableSet::Pre, false);
            benchmark::ClobberMemory();
        }
    }
    pageBytes(s);
}
BENCHMARK(BM_PreCorrectionPass);

// ---- sharpening vs cv::filter2D ----------------------------------------------------

void BM_CvFilter2D(benchmark::State &s)
{
    const float k[9] = {0, -0.25f, 0, -0.25f, 2.0f, -0.25f, 0, -0.25f, 0};
    cv::Mat kernel(3, 3, CV_32F, const_cast<float *>(k));
    cv::Mat src(kHeight, kWidth, CV_8UC3, const_cast<uint8_t *>(page().data()));
    cv::Mat dst(kHeight, kWidth, CV_8UC3);
    for (auto _ : s) {
        cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
    pageBytes(s);
}
BENCHMARK(BM_CvFilter2D);

void BM_SharpeningStage(benchmark::State &s)
{
    static const int32_t fiveTap[9] = {0, -25, 0, -25, 200, -25, 0, -25, 0};
    static const int32_t nineTap[9] = {-10, -15, -10, -15, 200, -15, -10, -15, -10};
    Rig rig;
    zyl::setSharpeningKernel(*rig.state, s.range(0) == 9 ? nineTap : fiveTap);
    rig.pipeline->chooseStage();
    for (auto _ : s) {
        rig.work = page();  // the stage reads its input once; keep it the same every round
        rig.runPage(false);
        benchmark::ClobberMemory();
    }
    pageBytes(s);
}
BENCHMARK(BM_SharpeningStage)->Arg(5)->Arg(9)->ArgName("taps");

// The five-tap filter alone over a page of lines in each instruction-set
// form (0 portable, 1 SSE2 (the x86-64 baseline), 3 AVX2, 4 AVX-512), for
// comparing the forms; the stage uses the widest the processor has.
void BM_FilterForm(benchmark::State &s)
{
    static const int32_t fiveTap[9] = {0, -25, 0, -25, 200, -25, 0, -25, 0};
    const auto form = static_cast<zyl::PixelForm>(s.range(0));
    std::vector<uint8_t> lines(kPage + 16, 0xFF), out(kLine);
    std::memcpy(lines.data() + 3, page().data(), kPage);
    for (auto _ : s) {
        for (uint32_t y = 1; y + 1 < kHeight; ++y) {
            const uint8_t *line = lines.data() + 3 + size_t(y) * kLine;
            zyl::filterLineWith(form, out.data(), line - kLine, line, line + kLine, kLine, fiveTap, true);
            benchmark::DoNotOptimize(out.data());
        }
    }
    pageBytes(s);
}
BENCHMARK(BM_FilterForm)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->ArgName("form");

// ---- colour matching vs cmsDoTransform ---------------------------------------------

struct Profiles {
    std::string dir, srgb, wide;
    Profiles()
    {
        dir = (std::filesystem::temp_directory_path() / "zyl-pipeline-bench-icc").string();
        std::filesystem::create_directories(dir);
        srgb = zyl::test::writeSrgbProfile(dir);
        wide = zyl::test::writeWideRgbProfile(dir);
    }
};
const Profiles &profiles()
{
    static const Profiles p;
    return p;
}

void BM_CmsDoTransform(benchmark::State &s)
{
    cmsHPROFILE in = cmsOpenProfileFromFile(profiles().srgb.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(profiles().wide.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::vector<uint8_t> work = page();
    for (auto _ : s) {
        // Chunk by chunk, in place, as the colour stage converts.
        for (uint32_t y = 0; y < kHeight; y += kChunkLines) {
            const uint32_t lines = std::min(kChunkLines, kHeight - y);
            cmsDoTransform(t, work.data() + size_t(y) * kLine, work.data() + size_t(y) * kLine, lines * kWidth);
        }
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    pageBytes(s);
}
BENCHMARK(BM_CmsDoTransform);

// The colour binding's own conversion (colour lock, component queries, the
// library's MatchPixelMap), as the printing path calls it.
struct Matching {
    zyl::FileAccess files;
    zyl::ColorMatching colors{files};
    zyl::ColorBinding *binding = nullptr;
    static int match(void *context, uint8_t *pixels, uint32_t width, uint32_t lines)
    {
        auto *m = static_cast<Matching *>(context);
        return m->colors.match(*m->binding, pixels, width, lines, pixels);
    }
};

void BM_ColorMatchingStage(benchmark::State &s)
{
    Rig rig;
    zyl::ColorBinding &b = rig.state->m_tColorMatch;
    b.QorCMMatchPixelMap = reinterpret_cast<zyl::ColorBinding::MatchPixelMapFn>(&QorCMMatchPixelMap);
    b.QorCMGetNumsOfInPixComp = &QorCMGetNumsOfInPixComp;
    b.QorCMGetNumsOfOutPixComp = &QorCMGetNumsOfOutPixComp;
    uint32_t in = 0, out = 0;
    QorCMOpenProfile(profiles().srgb.c_str(), &in);
    QorCMOpenProfile(profiles().wide.c_str(), &out);
    uint8_t tables[1280];
    for (int t = 0; t < 5; ++t)
        for (int i = 0; i < 256; ++i) tables[t * 256 + i] = static_cast<uint8_t>(i);
    b.colorWorld = QorCMCreateColorWorld(0, &in, nullptr, &out, tables);
    b.loaded = 1;
    Matching matching;
    matching.binding = &b;
    rig.pipeline->setMatcher(&Matching::match, &matching);
    rig.pipeline->chooseStage();
    if (rig.pipeline->stage() != ImagePipeline::ColorMatching || b.colorWorld == 0) {
        s.SkipWithError("no colour world");
        return;
    }
    // A world builds its grid once it has converted a page or so; time the
    // steady state, as every page after the first runs.
    if (!qorcm::waitForGrid(b.colorWorld)) {
        s.SkipWithError("no grid");
        return;
    }
    for (auto _ : s) {
        rig.runPage(false);
        benchmark::ClobberMemory();
    }
    QorCMDisposeColorWorld(b.colorWorld);
    QorCMCloseProfile(&in);
    QorCMCloseProfile(&out);
    pageBytes(s);
}
BENCHMARK(BM_ColorMatchingStage);

// The colour library's grid loop alone over the page in each instruction-set
// form (0 portable, 1 AVX2), in place chunk by chunk, for comparing the
// forms; the library uses the widest the processor has.
void BM_GridForm(benchmark::State &s)
{
    const auto form = static_cast<qorcm::GridForm>(s.range(0));
    if (!qorcm::gridFormAvailable(form)) {
        s.SkipWithError("form not available here");
        return;
    }
    cmsHPROFILE in = cmsOpenProfileFromFile(profiles().srgb.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(profiles().wide.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM sampler = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                               cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    const std::atomic<bool> never{false};
    std::unique_ptr<qorcm::ColorGrid> grid = qorcm::buildColorGrid(sampler, t, 3, never);
    std::vector<uint8_t> work = page();
    for (auto _ : s) {
        for (uint32_t y = 0; y < kHeight; y += kChunkLines) {
            const uint32_t lines = std::min(kChunkLines, kHeight - y);
            uint8_t *chunk = work.data() + size_t(y) * kLine;
            qorcm::convertWithGridForm(form, *grid, chunk, chunk, size_t(lines) * kWidth);
        }
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(sampler);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    pageBytes(s);
}
BENCHMARK(BM_GridForm)->Arg(0)->Arg(1)->ArgName("form");

}  // namespace

BENCHMARK_MAIN();
