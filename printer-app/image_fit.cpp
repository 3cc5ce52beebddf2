#include "image_fit.h"

#include <algorithm>
#include <cmath>

namespace zylapp {

namespace {

// EXIF orientation 1 to 8 as a mirror (left to right, first) and quarter
// turns clockwise: 2 mirrored, 3 half, 4 mirrored and half (flipped), 5
// mirrored and three quarters (transposed), 6 one quarter, 7 mirrored and
// one quarter (transversed), 8 three quarters.
struct ExifTurn {
    bool mirror;
    unsigned quarterTurns;
};
constexpr ExifTurn kExifTurns[9] = {{false, 0}, {false, 0}, {true, 0}, {false, 2}, {true, 2},
                                    {true, 3},  {false, 1}, {true, 1}, {false, 3}};

// The scale and the whole reduction of a picture of width x height turned
// as the plan says.
void planScale(FitPlan &plan, uint32_t width, uint32_t height)
{
    const bool odd = plan.quarterTurns % 2 == 1;
    const double turnedWidth = odd ? height : width;
    const double turnedHeight = odd ? width : height;
    const double sx = plan.pageWidth / turnedWidth, sy = plan.pageHeight / turnedHeight;
    double scale = 1.0;
    if (plan.scaling == Scaling::Fill)
        scale = std::max(sx, sy);
    else if (plan.scaling == Scaling::Fit)
        scale = std::min(sx, sy);
    // Average down by the largest whole factor that leaves the picture at
    // least as large as it is printed; bilinear sampling then scales it down
    // by less than two, so it still sees every pixel.
    plan.reduce = scale < 1.0 ? std::max<uint32_t>(1, static_cast<uint32_t>(std::floor(1.0 / scale + 1e-9))) : 1;
    plan.scale = scale;
}

}  // namespace

FitPlan planFit(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t pageWidth, uint32_t pageHeight, Scaling scaling,
                Turn turn, int orientation)
{
    FitPlan plan;
    plan.pageWidth = pageWidth;
    plan.pageHeight = pageHeight;
    plan.sourceWidth = sourceWidth;
    plan.sourceHeight = sourceHeight;
    plan.scaling = scaling;
    const ExifTurn exif = kExifTurns[orientation >= 1 && orientation <= 8 ? orientation : 1];
    // The picture as it is meant to be seen.
    const uint32_t shownWidth = exif.quarterTurns % 2 ? sourceHeight : sourceWidth;
    const uint32_t shownHeight = exif.quarterTurns % 2 ? sourceWidth : sourceHeight;
    unsigned paperTurns = 0;
    switch (turn) {
    case Turn::Auto: {
        // Turn the picture when its orientation differs from the paper's: a
        // wide picture on a tall page a quarter clockwise (its top to the
        // right), a tall picture on a wide page a quarter counter-clockwise.
        // CUPS turns a landscape document page onto portrait paper the same
        // way (clockwise), so a photo sent as PDF and as JPEG comes out alike.
        const bool pictureWide = shownWidth > shownHeight;
        const bool pageWide = pageWidth > pageHeight;
        const bool square = shownWidth == shownHeight || pageWidth == pageHeight;
        if (!square && pictureWide != pageWide) paperTurns = pictureWide ? 1 : 3;
        break;
    }
    case Turn::None:
        paperTurns = 0;
        break;
    case Turn::Clockwise:
        paperTurns = 1;
        break;
    case Turn::Half:
        paperTurns = 2;
        break;
    case Turn::CounterClockwise:
        paperTurns = 3;
        break;
    }
    plan.mirror = exif.mirror;
    plan.quarterTurns = (exif.quarterTurns + paperTurns) % 4;
    planScale(plan, sourceWidth, sourceHeight);
    return plan;
}

RowReducer::RowReducer(uint32_t width, uint32_t height, uint32_t factor)
    : m_width(width), m_height(height), m_factor(factor)
{
    m_out.width = (width + factor - 1) / factor;
    m_out.height = (height + factor - 1) / factor;
    m_out.rgb.reserve(static_cast<size_t>(m_out.width) * m_out.height * 3);
    m_sums.assign(static_cast<size_t>(m_out.width) * 3, 0);
}

void RowReducer::addRow(const uint8_t *rgb)
{
    if (m_rowsIn >= m_height) return;
    ++m_rowsIn;
    if (m_factor == 1) {
        m_out.rgb.insert(m_out.rgb.end(), rgb, rgb + static_cast<size_t>(m_width) * 3);
        return;
    }
    for (uint32_t bx = 0, x = 0; bx < m_out.width; ++bx) {
        uint32_t *s = &m_sums[static_cast<size_t>(bx) * 3];
        uint32_t s0 = s[0], s1 = s[1], s2 = s[2];
        for (const uint32_t end = std::min(x + m_factor, m_width); x < end; ++x) {
            s0 += rgb[3 * x];
            s1 += rgb[3 * x + 1];
            s2 += rgb[3 * x + 2];
        }
        s[0] = s0;
        s[1] = s1;
        s[2] = s2;
    }
    if (++m_rowsInBlock == m_factor || m_rowsIn == m_height) flush();
}

void RowReducer::flush()
{
    for (uint32_t bx = 0; bx < m_out.width; ++bx) {
        const uint32_t columns = std::min(m_factor, m_width - bx * m_factor);
        const uint32_t count = columns * m_rowsInBlock;
        for (int c = 0; c < 3; ++c) {
            uint32_t &s = m_sums[static_cast<size_t>(bx) * 3 + c];
            m_out.rgb.push_back(static_cast<uint8_t>((s + count / 2) / count));
            s = 0;
        }
    }
    m_rowsInBlock = 0;
}

RgbImage RowReducer::take()
{
    return std::move(m_out);
}

namespace {

// Where one output column (or line) samples the picture: two neighbouring
// pixels along one of its axes and the weight of the second.
struct Tap {
    uint32_t i0 = 0, i1 = 0;
    double f = 0;
    bool inside = false;  // the picture reaches this column (line)
};

// Taps of `count` output positions at `offset` and `scale` over a turned
// picture side of `turnedSize`; `toSource` maps the turned coordinate onto
// the picture's own axis of `sourceSize` pixels.
template <class ToSource>
std::vector<Tap> taps(uint32_t count, double offset, double scale, double turnedSize, uint32_t sourceSize,
                      ToSource toSource)
{
    std::vector<Tap> out(count);
    const double maxS = sourceSize - 1.0;
    for (uint32_t k = 0; k < count; ++k) {
        const double r = (k + 0.5 - offset) / scale - 0.5;
        if (r < -0.5 || r > turnedSize - 0.5) continue;
        const double s = std::clamp(toSource(r), 0.0, maxS);
        Tap &t = out[k];
        t.i0 = static_cast<uint32_t>(s);
        t.i1 = std::min(t.i0 + 1, sourceSize - 1);
        t.f = s - t.i0;
        t.inside = true;
    }
    return out;
}

}  // namespace

RgbImage renderPage(const RgbImage &src, const FitPlan &plan)
{
    RgbImage page;
    page.width = plan.pageWidth;
    page.height = plan.pageHeight;
    page.rgb.assign(static_cast<size_t>(page.width) * page.height * 3, 255);
    if (src.width == 0 || src.height == 0) return page;

    const unsigned q = plan.quarterTurns % 4;
    const bool odd = q % 2 == 1;
    const double tw = odd ? src.height : src.width;  // turned picture size
    const double th = odd ? src.width : src.height;
    double scale;
    if (plan.scaling == Scaling::Fill)
        scale = std::max(page.width / tw, page.height / th);
    else if (plan.scaling == Scaling::Fit)
        scale = std::min(page.width / tw, page.height / th);
    else
        scale = 1.0 / plan.reduce;
    const double offX = (page.width - tw * scale) / 2.0;
    const double offY = (page.height - th * scale) / 2.0;
    const double maxU = src.width - 1.0, maxV = src.height - 1.0;

    // Turned coordinates (rx along the page's columns, ry along its lines)
    // back to the picture's own (u, v): an even turn keeps columns on u, an
    // odd one puts them on v. The mirror acts on u.
    const bool mirror = plan.mirror;
    const auto mirrored = [mirror, maxU](double u) { return mirror ? maxU - u : u; };
    std::vector<Tap> columns, lines;
    if (!odd) {
        columns =
            taps(page.width, offX, scale, tw, src.width, [&](double rx) { return mirrored(q == 0 ? rx : maxU - rx); });
        lines = taps(page.height, offY, scale, th, src.height, [&](double ry) { return q == 0 ? ry : maxV - ry; });
    } else {
        columns = taps(page.width, offX, scale, tw, src.height, [&](double rx) { return q == 1 ? maxV - rx : rx; });
        lines =
            taps(page.height, offY, scale, th, src.width, [&](double ry) { return mirrored(q == 1 ? ry : maxU - ry); });
    }

    const size_t stride = static_cast<size_t>(src.width) * 3;
    for (uint32_t y = 0; y < page.height; ++y) {
        const Tap &line = lines[y];
        if (!line.inside) continue;
        uint8_t *out = &page.rgb[static_cast<size_t>(y) * page.width * 3];
        for (uint32_t x = 0; x < page.width; ++x) {
            const Tap &column = columns[x];
            if (!column.inside) continue;
            const Tap &u = odd ? line : column;
            const Tap &v = odd ? column : line;
            const uint8_t *p00 = &src.rgb[v.i0 * stride + static_cast<size_t>(u.i0) * 3];
            const uint8_t *p01 = &src.rgb[v.i0 * stride + static_cast<size_t>(u.i1) * 3];
            const uint8_t *p10 = &src.rgb[v.i1 * stride + static_cast<size_t>(u.i0) * 3];
            const uint8_t *p11 = &src.rgb[v.i1 * stride + static_cast<size_t>(u.i1) * 3];
            for (int c = 0; c < 3; ++c) {
                const double top = p00[c] + (p01[c] - p00[c]) * u.f;
                const double bottom = p10[c] + (p11[c] - p10[c]) * u.f;
                // Never negative: adding a half and truncating rounds as lround does.
                out[3 * x + c] = static_cast<uint8_t>(top + (bottom - top) * v.f + 0.5);
            }
        }
    }
    return page;
}

void makeGrey(RgbImage &page)
{
    for (size_t i = 0; i + 2 < page.rgb.size(); i += 3) {
        const uint32_t y = (299u * page.rgb[i] + 587u * page.rgb[i + 1] + 114u * page.rgb[i + 2] + 500u) / 1000u;
        page.rgb[i] = page.rgb[i + 1] = page.rgb[i + 2] = static_cast<uint8_t>(y);
    }
}

RgbImage placeOnPage(const RgbImage &inner, uint32_t pageWidth, uint32_t pageHeight, uint32_t left, uint32_t top)
{
    RgbImage page;
    page.width = pageWidth;
    page.height = pageHeight;
    page.rgb.assign(static_cast<size_t>(pageWidth) * pageHeight * 3, 255);
    const uint32_t columns = left < pageWidth ? std::min(inner.width, pageWidth - left) : 0;
    for (uint32_t y = 0; y < inner.height && top + y < pageHeight; ++y)
        std::copy_n(&inner.rgb[static_cast<size_t>(y) * inner.width * 3], static_cast<size_t>(columns) * 3,
                    &page.rgb[(static_cast<size_t>(top + y) * pageWidth + left) * 3]);
    return page;
}

FittingTarget::FittingTarget(uint32_t pageWidth, uint32_t pageHeight, Scaling scaling, Turn turn, ImageLimits limits)
    : m_pageWidth(pageWidth), m_pageHeight(pageHeight), m_scaling(scaling), m_turn(turn), m_limits(limits)
{}

bool FittingTarget::begin(uint32_t width, uint32_t height, int orientation, std::string &error)
{
    if (width < m_limits.minSide || height < m_limits.minSide) {
        error = "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, too small to print (at least " + std::to_string(m_limits.minSide) + " x " +
                std::to_string(m_limits.minSide) + ").";
        return false;
    }
    if (width > m_limits.maxSide || height > m_limits.maxSide) {
        error = "The picture is " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, larger than the " + std::to_string(m_limits.maxSide) + " x " +
                std::to_string(m_limits.maxSide) + " this printer accepts.";
        return false;
    }
    m_plan = planFit(width, height, m_pageWidth, m_pageHeight, m_scaling, m_turn, orientation);
    m_rowWidth = width;
    m_reducer = std::make_unique<RowReducer>(width, height, m_plan.reduce);
    return true;
}

double FittingTarget::decodeScale() const
{
    return m_plan.scaling == Scaling::None ? 1.0 : std::min(m_plan.scale, 1.0);
}

void FittingTarget::decodedAt(uint32_t width, uint32_t height)
{
    if (!m_reducer || m_reducer->rowsIn() > 0 || width == 0 || height == 0) return;
    // The turns stay those of the picture's own size (a reduced size may
    // round a nearly square picture to a square one).
    planScale(m_plan, width, height);
    m_rowWidth = width;
    m_reducer = std::make_unique<RowReducer>(width, height, m_plan.reduce);
}

void FittingTarget::row(const uint8_t *rgb)
{
    if (m_reducer) m_reducer->addRow(rgb);
}

RgbImage FittingTarget::page()
{
    if (!m_reducer) return {};
    if (!m_reducer->complete()) {
        const std::vector<uint8_t> white(static_cast<size_t>(m_rowWidth) * 3, 255);
        while (!m_reducer->complete()) m_reducer->addRow(white.data());
    }
    RgbImage reduced = m_reducer->take();
    m_reducer.reset();
    return renderPage(reduced, m_plan);
}

}  // namespace zylapp
