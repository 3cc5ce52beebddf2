/*
 * Builds four ICC profiles with LittleCMS and saves each as a file in a given directory, returning
 * its path. The sRGB, wide RGB and grey profiles come from LittleCMS's ready-made constructors.
 * The CMYK profile is put together tag by tag, and both of its lookup tables are filled by
 * sampling a small CMYK model through a pair of Lab/sRGB transforms. Every LittleCMS handle is
 * held in a unique_ptr with a matching deleter, so it is released when require throws. Every
 * profile goes through save, which adds the text tags before writing the file.
 */
#include "icc_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zyl::test {
namespace {

// cmsHPROFILE and cmsHTRANSFORM are plain void pointers, so they are held as unique_ptr<void>.
// unique_ptr calls a deleter only for a non-null pointer, so a failed create leaves an empty
// holder for require to report.
struct ProfileCloser {
    void operator()(void *p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void *t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct PipelineDeleter {
    void operator()(cmsPipeline *p) const { cmsPipelineFree(p); }
};
using Pipeline = std::unique_ptr<cmsPipeline, PipelineDeleter>;

struct CurveDeleter {
    void operator()(cmsToneCurve *c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;

void require(bool ok, const char *what)
{
    if (!ok) throw std::runtime_error(std::string("ICC test profile: ") + what);
}

// cmsWriteTag stores its own copy of the text, so the MLU is freed here whether or not the write
// worked. If setting the ASCII text fails, the && stops before the write is tried.
void setText(cmsHPROFILE p, cmsTagSignature tag, const char *text)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    require(mlu != nullptr, "cannot allocate a text tag");
    bool ok = cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(p, tag, mlu);
    cmsMLUfree(mlu);
    require(ok, "cannot write a text tag");
}

std::string save(cmsHPROFILE p, const std::string &dir, const char *name, const char *description)
{
    setText(p, cmsSigProfileDescriptionTag, description);
    setText(p, cmsSigCopyrightTag, "No copyright, test data");
    std::string path = dir + "/" + name;
    require(cmsSaveProfileToFile(p, path.c_str()), "cannot write the profile file");
    return path;
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// The CMYK device model: CMY = 1 - RGB (sRGB), half of the common grey
// component moved to K. Its inverse adds K back.
struct CmykModel {
    Transform labToRgb;
    Transform rgbToLab;
};

// Runs once per grid node of the BToA0 table, with that node's encoded Lab as input. The Lab value
// goes to sRGB, which is clamped because Lab points outside sRGB give values below 0 or above 1.
// For example, RGB (0.2, 0.4, 0.6) gives CMY (0.8, 0.6, 0.4) and k = 0.5 × 0.4 = 0.2, so CMYK is
// (0.6, 0.4, 0.2, 0.2). Each value is then scaled to 0..65535 and rounded.
cmsInt32Number sampleLabToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    auto *model = static_cast<CmykModel *>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(model->labToRgb.get(), &lab, rgb, 1);
    double c = 1.0 - clamp01(rgb[0]), m = 1.0 - clamp01(rgb[1]), y = 1.0 - clamp01(rgb[2]);
    double k = 0.5 * std::min({c, m, y});
    const double cmyk[4] = {c - k, m - k, y - k, k};
    for (int i = 0; i < 4; ++i) out[i] = static_cast<cmsUInt16Number>(cmyk[i] * 65535.0 + 0.5);
    // A nonzero return tells LittleCMS to go on to the next node.
    return 1;
}

// Inverse of sampleLabToCmyk: K is added back to each of C, M and Y before RGB = 1 − CMY. For
// example, (0.6, 0.4, 0.2, 0.2) gives CMY (0.8, 0.6, 0.4) and RGB (0.2, 0.4, 0.6) again. The clamp
// keeps a sum such as C + K = 1.3 inside sRGB.
cmsInt32Number sampleCmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    auto *model = static_cast<CmykModel *>(cargo);
    double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = 1.0 - clamp01(in[i] / 65535.0 + k);
    cmsCIELab lab;
    cmsDoTransform(model->rgbToLab.get(), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// Builds curves, then a grid × … × grid CLUT, then curves: 17³ nodes for Lab to CMYK and 9⁴ nodes
// for CMYK to Lab. Once inserted, each stage belongs to the pipeline and is freed with it. The
// sampler is called while the table is filled, so model only has to live until this returns.
Pipeline sampledPipeline(cmsUInt32Number grid, cmsUInt32Number inputs, cmsUInt32Number outputs, cmsSAMPLER16 sampler,
                         CmykModel *model)
{
    Pipeline pipe(cmsPipelineAlloc(nullptr, inputs, outputs));
    require(pipe != nullptr, "cannot allocate a pipeline");
    // ICC v4 lookup tags want curves on both sides of the table; identity here.
    cmsStage *before = cmsStageAllocToneCurves(nullptr, inputs, nullptr);
    require(before && cmsPipelineInsertStage(pipe.get(), cmsAT_END, before), "cannot build a pipeline");
    cmsStage *clut = cmsStageAllocCLut16bit(nullptr, grid, inputs, outputs, nullptr);
    require(clut != nullptr, "cannot allocate a lookup table");
    require(cmsPipelineInsertStage(pipe.get(), cmsAT_END, clut), "cannot build a pipeline");
    require(cmsStageSampleCLut16bit(clut, sampler, model, 0), "cannot sample a lookup table");
    cmsStage *after = cmsStageAllocToneCurves(nullptr, outputs, nullptr);
    require(after && cmsPipelineInsertStage(pipe.get(), cmsAT_END, after), "cannot build a pipeline");
    return pipe;
}

}  // namespace

std::string writeSrgbProfile(const std::string &dir)
{
    Profile p(cmsCreate_sRGBProfile());
    require(p != nullptr, "cannot create sRGB");
    return save(p.get(), dir, "srgb.icc", "sRGB (test)");
}

std::string writeWideRgbProfile(const std::string &dir)
{
    cmsCIExyY white;
    require(cmsWhitePointFromTemp(&white, 6504), "cannot compute the white point");
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    Curve gamma(cmsBuildGamma(nullptr, 563.0 / 256.0));
    require(gamma != nullptr, "cannot build a gamma curve");
    cmsToneCurve *curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    Profile p(cmsCreateRGBProfile(&white, &primaries, curves));
    require(p != nullptr, "cannot create the wide RGB profile");
    return save(p.get(), dir, "wide-rgb.icc", "Wide RGB gamma 2.2 (test)");
}

std::string writeCmykProfile(const std::string &dir)
{
    Profile lab(cmsCreateLab4Profile(nullptr));
    Profile srgb(cmsCreate_sRGBProfile());
    require(lab != nullptr && srgb != nullptr, "cannot create the helper profiles");
    // Both model transforms are made with caching and optimisation turned off. They are only used
    // one pixel at a time from the samplers.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    CmykModel model{Transform(cmsCreateTransform(lab.get(), TYPE_Lab_DBL, srgb.get(), TYPE_RGB_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, flags)),
                    Transform(cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, flags))};
    require(model.labToRgb != nullptr && model.rgbToLab != nullptr, "cannot create the model transforms");

    // The placeholder profile has no tags yet. Version, class, colour space, PCS and white point
    // are set before the lookup tags are written.
    Profile p(cmsCreateProfilePlaceholder(nullptr));
    require(p != nullptr, "cannot create a profile");
    cmsSetProfileVersion(p.get(), 4.3);
    cmsSetDeviceClass(p.get(), cmsSigOutputClass);
    cmsSetColorSpace(p.get(), cmsSigCmykData);
    cmsSetPCS(p.get(), cmsSigLabData);
    require(cmsWriteTag(p.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()), "cannot write the white point");
    Pipeline toDevice = sampledPipeline(17, 3, 4, sampleLabToCmyk, &model);
    Pipeline toPcs = sampledPipeline(9, 4, 3, sampleCmykToLab, &model);
    // cmsWriteTag stores copies of the pipelines, so toDevice and toPcs can free theirs when this
    // function returns.
    require(cmsWriteTag(p.get(), cmsSigBToA0Tag, toDevice.get()), "cannot write BToA0");
    require(cmsWriteTag(p.get(), cmsSigAToB0Tag, toPcs.get()), "cannot write AToB0");
    return save(p.get(), dir, "cmyk.icc", "CMYK under-colour removal (test)");
}

std::string writeGrayProfile(const std::string &dir)
{
    Curve gamma(cmsBuildGamma(nullptr, 2.2));
    require(gamma != nullptr, "cannot build a gamma curve");
    Profile p(cmsCreateGrayProfile(cmsD50_xyY(), gamma.get()));
    require(p != nullptr, "cannot create the grey profile");
    return save(p.get(), dir, "gray.icc", "Grey gamma 2.2 (test)");
}

// A braced list runs its elements in order. If one writer throws, the files written before it stay
// in dir.
IccProfiles writeAllProfiles(const std::string &dir)
{
    return {writeSrgbProfile(dir), writeWideRgbProfile(dir), writeCmykProfile(dir), writeGrayProfile(dir)};
}

}  // namespace zyl::test
